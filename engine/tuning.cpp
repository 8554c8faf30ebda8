// Scala scales and keyboard mappings read from their text, and the key frequencies they give.
// Ratios are worked out with plain arithmetic and the engine's own 2^x, so that every build and
// every platform tunes a key to the same double.
#include "engine/tuning.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/portable_math.h"

namespace {

// A file this long is no tuning: refused before it is read line by line.
constexpr size_t kLongestText = 1 << 20;
constexpr double kCentsPerOctave = 1200.0;
// Audible keys lie far inside this; a scale of few notes a period can put the outer keys past it,
// and those play nothing.
constexpr double kHighestFrequency = 1.0e6;

// Walks the text a line at a time, counting lines and skipping Scala's comments ('!' first).
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}

  // The next line that is not a comment, without its end of line; false at the end.
  bool next(std::string_view& line) {
    while (at_ < text_.size()) {
      const size_t end = std::min(text_.find('\n', at_), text_.size());
      line = text_.substr(at_, end - at_);
      at_ = end + 1;
      ++number_;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!line.empty() && line.front() == '!') continue;
      return true;
    }
    return false;
  }
  int32_t number() const { return number_; }

 private:
  std::string_view text_;
  size_t at_ = 0;
  int32_t number_ = 0;
};

// The first word of a line: what follows it is a comment.
std::string_view firstWord(std::string_view line) {
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  const size_t end = line.find_first_of(" \t", start);
  return line.substr(start, end == std::string_view::npos ? line.size() - start : end - start);
}

bool wholeNumber(std::string_view word, int64_t& value) {
  if (word.empty()) return false;
  const char* end = word.data() + word.size();
  const auto [stop, error] = std::from_chars(word.data(), end, value);
  return error == std::errc() && stop == end;
}

bool decimalNumber(std::string_view word, double& value) {
  if (word.empty()) return false;
  // from_chars takes no sign of '+', which Scala files write now and then.
  if (word.front() == '+') word.remove_prefix(1);
  const char* end = word.data() + word.size();
  const auto [stop, error] = std::from_chars(word.data(), end, value);
  return error == std::errc() && stop == end && std::isfinite(value);
}

// A pitch line's value as a ratio: cents when it has a point, else a ratio n/d or a whole n.
bool pitchRatio(std::string_view word, double& ratio, const char*& reason) {
  if (word.find('.') != std::string_view::npos) {
    double cents = 0.0;
    if (!decimalNumber(word, cents) || std::fabs(cents) > 1.0e6) {
      reason = "a pitch in cents is not a number";
      return false;
    }
    ratio = portableExp2(cents / kCentsPerOctave);
    return true;
  }
  const size_t slash = word.find('/');
  int64_t numerator = 0;
  int64_t denominator = 1;
  if (!wholeNumber(word.substr(0, slash), numerator) ||
      (slash != std::string_view::npos && !wholeNumber(word.substr(slash + 1), denominator))) {
    reason = "a pitch is neither cents nor a ratio";
    return false;
  }
  if (numerator <= 0 || denominator <= 0) {
    reason = "a ratio is zero or negative";
    return false;
  }
  ratio = double(numerator) / double(denominator);
  return true;
}

bool fail(TuningFault& fault, int32_t line, const char* reason) {
  fault = {line, reason};
  return false;
}

int64_t floorDivide(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A degree of any height: its place in the scale and whole periods above or below.
double degreeRatio(const Scale& scale, int64_t degree) {
  const int64_t count = scale.degreeCount;
  const int64_t periods = floorDivide(degree, count);
  const int64_t step = degree - periods * count;
  double ratio = step == 0 ? 1.0 : scale.ratio[step - 1];
  const double period = scale.ratio[count - 1];
  for (int64_t p = 0; p < periods; ++p)
    ratio *= period;
  for (int64_t p = 0; p > periods; --p)
    ratio /= period;
  return ratio;
}

// The degree key k plays, or false for a key the mapping leaves out.
bool keyDegree(const Scale& scale, const KeyboardMapping& mapping, int32_t key, int64_t& degree) {
  if (key < mapping.first || key > mapping.last) return false;
  const int64_t offset = int64_t(key) - mapping.middle;
  if (mapping.size == 0) {
    degree = offset;
    return true;
  }
  const int64_t repeats = floorDivide(offset, mapping.size);
  const int16_t entry = mapping.degree[offset - repeats * mapping.size];
  if (entry == kUnmappedKey) return false;
  const int64_t octave = mapping.octaveDegree > 0 ? mapping.octaveDegree : scale.degreeCount;
  degree = entry + repeats * octave;
  return true;
}

}  // namespace

bool parseScale(std::string_view text, Scale& scale, TuningFault& fault) {
  if (text.size() > kLongestText) return fail(fault, 0, "the file is too long for a scale");
  Lines lines(text);
  std::string_view line;
  if (!lines.next(line)) return fail(fault, lines.number(), "there is no description line");
  const size_t kept = std::min(line.size(), size_t(kTuningNameBytes - 1));
  std::memcpy(scale.description, line.data(), kept);
  scale.description[kept] = '\0';

  if (!lines.next(line)) return fail(fault, lines.number(), "the number of notes is missing");
  int64_t count = 0;
  if (!wholeNumber(firstWord(line), count))
    return fail(fault, lines.number(), "the number of notes is not a whole number");
  if (count < 1) return fail(fault, lines.number(), "the scale has no notes");
  if (count > kMostScaleDegrees) return fail(fault, lines.number(), "the scale has too many notes");
  scale.degreeCount = int32_t(count);
  for (int32_t d = 0; d < scale.degreeCount; ++d) {
    if (!lines.next(line)) return fail(fault, lines.number(), "the file ends before its notes do");
    const char* reason = nullptr;
    if (!pitchRatio(firstWord(line), scale.ratio[d], reason))
      return fail(fault, lines.number(), reason);
  }
  // A period at or below the unison would tune the keys above it down.
  if (!(scale.ratio[scale.degreeCount - 1] > 1.0))
    return fail(fault, lines.number(), "the last note, the period, is not above the unison");
  return true;
}

KeyboardMapping standardMapping() {
  KeyboardMapping mapping{};
  mapping.size = 0;
  mapping.first = 0;
  mapping.last = kMidiNoteCount - 1;
  mapping.middle = 60;
  mapping.reference = 69;
  mapping.referenceFrequency = 440.0;
  mapping.octaveDegree = 0;
  for (int16_t& entry : mapping.degree)
    entry = kUnmappedKey;
  return mapping;
}

bool parseKeyboardMapping(std::string_view text, KeyboardMapping& mapping, TuningFault& fault) {
  if (text.size() > kLongestText) return fail(fault, 0, "the file is too long for a mapping");
  mapping = standardMapping();
  Lines lines(text);
  std::string_view line;
  int64_t numbers[5] = {};
  const char* const missing[] = {"the map size is missing", "the first note is missing",
                                 "the last note is missing", "the middle note is missing",
                                 "the reference note is missing"};
  for (int k = 0; k < 5; ++k) {
    if (!lines.next(line)) return fail(fault, lines.number(), missing[k]);
    if (!wholeNumber(firstWord(line), numbers[k]))
      return fail(fault, lines.number(), "a header line is not a whole number");
  }
  if (numbers[0] < 0 || numbers[0] > kMidiNoteCount)
    return fail(fault, 1, "the map is larger than the 128 keys");
  for (int k = 1; k < 5; ++k) {
    if (numbers[k] < 0 || numbers[k] >= kMidiNoteCount)
      return fail(fault, lines.number(), "a note number is not a MIDI key");
  }
  mapping.size = int32_t(numbers[0]);
  mapping.first = int32_t(numbers[1]);
  mapping.last = int32_t(numbers[2]);
  mapping.middle = int32_t(numbers[3]);
  mapping.reference = int32_t(numbers[4]);
  if (!lines.next(line) || !decimalNumber(firstWord(line), mapping.referenceFrequency) ||
      !(mapping.referenceFrequency > 0.0) || mapping.referenceFrequency > kHighestFrequency)
    return fail(fault, lines.number(), "the reference frequency is not a frequency");
  int64_t octave = 0;
  if (!lines.next(line) || !wholeNumber(firstWord(line), octave) || octave < 0 ||
      octave > kMostScaleDegrees)
    return fail(fault, lines.number(), "the formal octave is not a degree");
  mapping.octaveDegree = int32_t(octave);
  for (int32_t k = 0; k < mapping.size; ++k) {
    // A mapping may end early: the keys it leaves out play nothing.
    if (!lines.next(line)) break;
    const std::string_view word = firstWord(line);
    int64_t degree = 0;
    if (word == "x" || word == "X") continue;
    if (!wholeNumber(word, degree) || degree < 0 || degree > kMostScaleDegrees)
      return fail(fault, lines.number(), "a key's degree is neither a degree nor x");
    mapping.degree[k] = int16_t(degree);
  }
  return true;
}

bool keyFrequencies(const Scale& scale, const KeyboardMapping& mapping, KeyFrequencies& keys,
                    TuningFault& fault) {
  int64_t referenceDegree = 0;
  if (!keyDegree(scale, mapping, mapping.reference, referenceDegree))
    return fail(fault, 0, "the reference note plays no degree of the scale");
  const double base = mapping.referenceFrequency / degreeRatio(scale, referenceDegree);
  if (!(base > 0.0) || !std::isfinite(base))
    return fail(fault, 0, "the reference note lies out of every range");
  for (int32_t key = 0; key < kMidiNoteCount; ++key) {
    int64_t degree = 0;
    const double hz =
        keyDegree(scale, mapping, key, degree) ? base * degreeRatio(scale, degree) : 0.0;
    keys.hz[key] = hz > 0.0 && hz <= kHighestFrequency ? hz : 0.0;
  }
  return true;
}
