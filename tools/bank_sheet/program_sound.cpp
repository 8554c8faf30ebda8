// The families by name prefix and the keys each plays, and the render of one program through the
// module's effect record.
#include "tools/bank_sheet/program_sound.h"

#include <cstring>

namespace {

constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kNoteOff = 0x80;

struct Family {
  const char* prefix;
  const std::vector<uint8_t>& notes;
};

const std::vector<uint8_t> kLowC = {36};
const std::vector<uint8_t> kTenorC = {48};
const std::vector<uint8_t> kMiddleC = {60};
const std::vector<uint8_t> kMiddleE = {64};
const std::vector<uint8_t> kMiddleG = {67};
const std::vector<uint8_t> kHighC = {72};
const std::vector<uint8_t> kCMajorTriad = {60, 64, 67};

const Family kFamilies[] = {
    {"Bass", kLowC},         {"Pad", kCMajorTriad},   {"Strings", kCMajorTriad},
    {"Organ", kCMajorTriad}, {"Brass", kCMajorTriad}, {"Lead", kMiddleG},
    {"Sequence", kMiddleC},  {"Keys", kMiddleC},      {"A.Piano", kMiddleC},
    {"E.Piano", kMiddleC},   {"A.Guitar", kMiddleE},  {"E.Guitar", kMiddleE},
    {"Bell", kHighC},        {"Drum", kTenorC},
};

}  // namespace

std::vector<uint8_t> notesFor(const std::string& name) {
  for (const Family& family : kFamilies) {
    if (name.compare(0, std::strlen(family.prefix), family.prefix) == 0) return family.notes;
  }
  return kMiddleC;
}

std::string describeNotes(const std::vector<uint8_t>& notes) {
  std::string text;
  for (uint8_t note : notes)
    text += (text.empty() ? "" : "+") + std::to_string(note);
  return text;
}

bool renderProgram(const PluginModule& module, int program, const std::vector<uint8_t>& notes,
                   Sound& sound, std::string& error) {
  HostedEffect host(module);
  if (!host.ok()) {
    error = host.error();
    return false;
  }
  host.start(static_cast<float>(kSampleRate), kBlockFrames);
  host.setProgram(program);
  sound.left.assign(kSoundFrames, 0.0f);
  sound.right.assign(kSoundFrames, 0.0f);

  std::vector<MidiMessage> messages;
  for (uint8_t note : notes)
    messages.push_back({0, kNoteOn, note, kVelocity});
  host.sendMidi(messages);
  host.renderStereo(sound.left.data(), sound.right.data(), kHoldFrames, kBlockFrames);
  for (MidiMessage& message : messages)
    message.status = kNoteOff;
  host.sendMidi(messages);
  host.renderStereo(sound.left.data() + kHoldFrames, sound.right.data() + kHoldFrames, kTailFrames,
                    kBlockFrames);
  return true;
}
