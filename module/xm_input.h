// The XM reader's view of its stream: the handle, the stream's size (found
// once, so sample data can be held to the bytes that exist) and reads that
// never leave part of a destination unwritten. Internal to the reader.
#pragma once

#include <cstdint>

#include "module/song.h"
#include "module/stream.h"

struct XmInput {
    FileHandle* stream;
    std::int64_t size;  // bytes in the stream
    bool exhausted;     // a read came up short since the last seek
};

// Finds the stream's size with a seek to the end and a tell, then returns to
// where the stream was.
XmInput XmOpenInput(FileHandle* stream);

// Reads count bytes; whatever the stream does not deliver reads as zero, so a
// truncated module loads with its missing tail empty.
void XmReadBytes(XmInput& in, void* destination, std::int32_t count);
std::uint8_t XmRead8(XmInput& in);
std::uint16_t XmRead16(XmInput& in);  // little-endian
std::uint32_t XmRead32(XmInput& in);  // little-endian

void XmSeekTo(XmInput& in, std::int64_t position);
void XmSkip(XmInput& in, std::int32_t count);
std::int64_t XmTell(XmInput& in);
std::int64_t XmBytesLeft(XmInput& in);

// The parts of the reader, in file order. Each returns false when the load
// must fail; the song is then partly built but safe to release.
bool ReadXmPatterns(Song* song, XmInput& in, std::int32_t storedPatternCount);
bool ReadXmInstruments(Song* song, XmInput& in);
// Release what the two readers above created; safe on a partly built song.
void FreeXmPatterns(Song* song);
void FreeXmInstruments(Song* song);
// One sample's stored data (or the sample-load callback's), after its header.
void ReadXmSampleHeader(Sample* sample, XmInput& in);
bool ReadXmSampleData(Song* song, Sample* sample, XmInput& in, std::int32_t instrumentIndex,
                      std::int32_t sampleIndex);
