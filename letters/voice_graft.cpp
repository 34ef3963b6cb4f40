// The graft works on the file structure: the module's header is kept byte
// for byte (only the instrument count changes), its patterns are unpacked,
// rewritten cell by cell and packed again, the singing song's first 24
// instruments are copied as they are stored, and the module's instruments
// follow byte for byte, from their first header to the end of the file. The
// loader therefore reads the module's instruments exactly as it reads them
// in the module itself, a file cut short inside its sample data included.
#include "letters/voice_graft.h"

#include <algorithm>

#include "letters/graft_cells.h"
#include "letters/voice_register.h"
#include "letters/xm_layout.h"
#include "letters/xm_pattern_codec.h"

namespace {

constexpr std::int32_t PlayerChannels = 32;
constexpr std::uint32_t PatternHeaderSize = 9;
constexpr std::size_t MaxPackedSize = 0xFFFF;
// The loader refuses a module whose patterns hold more cells than this in
// all, counting 64 empty rows for every pattern the orders name beyond the
// stored ones: a result it would refuse is refused here instead.
constexpr std::int64_t MaxPatternCells = std::int64_t{1} << 24;
constexpr std::int64_t UnstoredPatternRows = 64;

bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

// The singing song's part must be complete, and stored so that the loader
// ends each instrument where its extent ends (an odd byte count of 16-bit
// data would leave the loader one byte early for everything after it).
bool CheckSingingSong(const XmLayout& song, std::string& error) {
    if (song.instruments.size() < static_cast<std::size_t>(GraftedVoiceInstruments)) {
        return Fail(error, "the singing song does not hold 24 complete instruments");
    }
    for (std::int32_t i = 0; i < GraftedVoiceInstruments; ++i) {
        if (song.instruments[static_cast<std::size_t>(i)].oddSixteenBitData) {
            return Fail(error, "the singing song's instrument " + std::to_string(i + 1) +
                                   " stores 16-bit data in an odd number of bytes");
        }
    }
    return true;
}

bool CheckVoiceChannel(const XmLayout& module, std::int32_t channel, std::string& error) {
    // Channels are named as trackers show them, from 1.
    const std::string name = "voice channel " + std::to_string(static_cast<std::int64_t>(channel) + 1);
    if (channel < 0 || channel >= module.channelCount) {
        const std::string range = module.channelCount > 0 ? " (1-" + std::to_string(module.channelCount) + ")" : "";
        return Fail(error,
                    name + " is outside the module's " + std::to_string(module.channelCount) + " channels" + range);
    }
    if (channel >= PlayerChannels) return Fail(error, name + " is past the 32 channels the player plays");
    if (CountPlayedNotes(module, channel) == 0) {
        return Fail(error, name + " has no notes in the orders the module plays");
    }
    return true;
}

// The loader takes the channel count as a signed 16-bit number.
std::int64_t LoadedChannels(const XmLayout& module) {
    return std::max<std::int64_t>(static_cast<std::int16_t>(module.channelCount), 0);
}

bool CheckPatternCells(const XmLayout& module, std::string& error) {
    std::int64_t used = 0;
    for (std::int32_t o = 0; o < module.playedOrders; ++o) {
        used = std::max<std::int64_t>(used, module.orders[static_cast<std::size_t>(o)] + 1);
    }
    const auto stored = static_cast<std::int64_t>(module.patterns.size());
    std::int64_t rows = std::max<std::int64_t>(used - stored, 0) * UnstoredPatternRows;
    for (const XmPatternCells& pattern : module.patterns) rows += pattern.rows;
    if (rows * LoadedChannels(module) <= MaxPatternCells) return true;
    return Fail(error, "the module's patterns hold more cells than the player takes");
}

bool CheckInstrumentCount(const XmLayout& module, std::string& error) {
    const std::int32_t total = GraftedVoiceInstruments + module.instrumentCount;
    if (total <= MaxXmInstruments) return true;
    return Fail(error, "the module has " + std::to_string(module.instrumentCount) +
                           " instruments: with the 24 of the voice that is " + std::to_string(total) +
                           ", more than the 128 an XM module can hold");
}

void RewriteCells(std::vector<PatternCell>& cells, std::int32_t channels, std::int32_t voiceChannel,
                  std::int32_t moduleInstruments, std::int32_t shift) {
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const bool voice = static_cast<std::int32_t>(k % static_cast<std::size_t>(channels)) == voiceChannel;
        cells[k] = voice ? VoiceCell(cells[k], shift) : RenumberedCell(cells[k], moduleInstruments);
    }
}

// A pattern whose cells are all empty is stored without data, as trackers do.
bool AppendPattern(XmPatternCells pattern, const XmLayout& module, std::int32_t voiceChannel, std::int32_t shift,
                   std::size_t index, std::vector<std::uint8_t>& out, std::string& error) {
    RewriteCells(pattern.cells, module.channelCount, voiceChannel, module.instrumentCount, shift);
    std::vector<std::uint8_t> packed;
    const bool empty = std::all_of(pattern.cells.begin(), pattern.cells.end(), [](const PatternCell& c) {
        return c.note == 0 && c.instrument == 0 && c.volume == 0 && c.effect == 0 && c.parameter == 0;
    });
    if (!empty) PackXmCells(pattern.cells, packed);
    if (packed.size() > MaxPackedSize) {
        return Fail(error, "pattern " + std::to_string(index + 1) +
                               " of the module grows past the 65535 bytes a pattern can hold");
    }
    std::uint8_t header[PatternHeaderSize] = {};
    XmWriteLe32(header, PatternHeaderSize);
    XmWriteLe16(header + 5, pattern.rows);
    XmWriteLe16(header + 7, static_cast<std::uint16_t>(packed.size()));
    out.insert(out.end(), header, header + PatternHeaderSize);
    out.insert(out.end(), packed.begin(), packed.end());
    return true;
}

// The header through the full order table; a stored header size below the
// standard one (whose order table overlapped the patterns) becomes standard.
void AppendHeader(XmBytes module, const XmLayout& layout, std::vector<std::uint8_t>& out) {
    out.assign(module.begin(), module.begin() + static_cast<std::ptrdiff_t>(layout.headerEnd));
    XmWriteLe32(out.data() + XmHeaderSizeAt, static_cast<std::uint32_t>(layout.headerEnd - XmHeaderSizeAt));
    XmWriteLe16(out.data() + XmInstrumentCountAt,
                static_cast<std::uint16_t>(GraftedVoiceInstruments + layout.instrumentCount));
}

void AppendInstruments(XmBytes song, const XmLayout& songLayout, XmBytes module, const XmLayout& moduleLayout,
                       std::vector<std::uint8_t>& out) {
    const std::size_t voiceEnd = songLayout.instruments[static_cast<std::size_t>(GraftedVoiceInstruments - 1)].end;
    out.insert(out.end(), song.begin() + static_cast<std::ptrdiff_t>(songLayout.instrumentsStart),
               song.begin() + static_cast<std::ptrdiff_t>(voiceEnd));
    out.insert(out.end(), module.begin() + static_cast<std::ptrdiff_t>(moduleLayout.instrumentsStart), module.end());
}

bool ReadInputs(XmBytes singingSong, XmBytes module, XmLayout& song, XmLayout& tune, std::string& error) {
    if (!ReadXmLayout(singingSong, song, error)) return Fail(error, "the singing song cannot be used: " + error);
    if (!CheckSingingSong(song, error)) return false;
    if (!ReadXmLayout(module, tune, error)) return Fail(error, "the module cannot be read: " + error);
    return CheckInstrumentCount(tune, error) && CheckPatternCells(tune, error);
}

bool Graft(XmBytes singingSong, XmBytes module, std::int32_t voiceChannel, std::vector<std::uint8_t>& out,
           std::string& error) {
    XmLayout song;
    XmLayout tune;
    if (!ReadInputs(singingSong, module, song, tune, error)) return false;
    if (!CheckVoiceChannel(tune, voiceChannel, error)) return false;
    const std::int32_t shift = VoiceOctaveShift(tune, voiceChannel);
    AppendHeader(module, tune, out);
    for (std::size_t p = 0; p < tune.patterns.size(); ++p) {
        if (!AppendPattern(std::move(tune.patterns[p]), tune, voiceChannel, shift, p, out, error)) return false;
    }
    AppendInstruments(singingSong, song, module, tune, out);
    return true;
}

}  // namespace

bool GraftVoice(std::span<const std::uint8_t> singingSong, std::span<const std::uint8_t> module,
                std::int32_t voiceChannel, std::vector<std::uint8_t>& out, std::string& error) {
    out.clear();
    error.clear();
    if (Graft(singingSong, module, voiceChannel, out, error)) return true;
    out.clear();
    return false;
}
