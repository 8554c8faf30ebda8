// The state payload the CLAP and VST 3 doors hand their hosts: a tag, the layout's version and
// the program number, then the patch record the VST 2 door's chunk holds. Each door carries these
// bytes through its own streams.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/instrument.h"

constexpr char kStateTag[4] = {'Q', 'K', 's', 't'};
constexpr uint32_t kStateVersion = 1;
constexpr uint32_t kStateBytes = sizeof kStateTag + 2 * sizeof(uint32_t) + kPatchBytes;

// The instrument's state as the payload; false, writing nothing, without an engine.
bool writeStatePayload(Instrument& instrument, unsigned char (&bytes)[kStateBytes]);
// Restores a payload of size bytes; false, changing nothing, for one of another size, tag,
// version or program range.
bool readStatePayload(Instrument& instrument, const unsigned char* bytes, size_t size);
