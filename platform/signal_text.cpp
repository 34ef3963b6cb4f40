// KeyboardSetSignalText on every platform; the platforms whose keyboard layer
// handles exit signals write the text from their handler.
#include "platform/signal_text.h"

#include "platform/keyboard.h"

char signalText[SignalTextRoom];
volatile std::sig_atomic_t signalTextLength = 0;

// The length is cleared before the bytes change and set after, so a handler
// running in between writes nothing rather than a torn text.
void KeyboardSetSignalText(const char* text) {
    signalTextLength = 0;
    if (text == nullptr) return;
    std::size_t length = 0;
    while (text[length] != '\0' && length < SignalTextRoom - 1) {
        signalText[length] = text[length];
        ++length;
    }
    signalTextLength = static_cast<std::sig_atomic_t>(length);
}
