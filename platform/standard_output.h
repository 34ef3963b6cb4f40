// Standard output as a byte stream.
#pragma once

// Makes standard output pass bytes unchanged (on Windows it would turn each
// line feed into a carriage return and a line feed), for binary data such as
// a WAV stream.
void SetStandardOutputBinary();
