// tovek-record's command line: what each form means and what is refused.
#include <gtest/gtest.h>

#include "options.hpp"

namespace tovek::record {
namespace {

// Pointers into `words` are taken only after the program's name is inserted, since the insert
// moves the strings. They stay good through the call because `words` lives until parse returns.
// argv ends in a null, as main's does, and the count passed leaves that null out.
Options parse(std::vector<std::string> words) {
  words.insert(words.begin(), "tovek-record");
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return parseOptions(static_cast<int>(words.size()), argv.data());
}

TEST(RecordOptions, ReadsEveryOption) {
  const Options all = parse({"--display", "2", "--rect", "10,20.5,640,360", "--size", "320x180", "--fps", "60",
                             "--bitrate", "2500000", "--duration", "1.5", "out.mp4"});
  EXPECT_EQ(all.display, 2u);
  ASSERT_TRUE(all.rect);
  EXPECT_DOUBLE_EQ(all.rect->y, 20.5);
  EXPECT_DOUBLE_EQ(all.rect->height, 360);
  ASSERT_TRUE(all.size);
  EXPECT_EQ(all.size->width, 320);
  EXPECT_EQ(all.size->height, 180);
  EXPECT_EQ(all.fps, 60);
  EXPECT_EQ(all.bitrate, 2500000);
  EXPECT_EQ(all.durationSeconds, 1.5);
  // `all` names no --audio, so this checks the value an unasked option keeps beside eight given
  // arguments.
  EXPECT_EQ(all.audio, Audio::none) << "sound only when asked for";
  EXPECT_EQ(all.output, "out.mp4");

  const Options defaults = parse({"take.mp4"});
  EXPECT_FALSE(defaults.display || defaults.window || defaults.rect || defaults.size || defaults.bitrate ||
               defaults.durationSeconds);
  // fps stands apart from the list above because it has a value even when not asked for.
  EXPECT_EQ(defaults.fps, 30);

  // Both lines name the same window: 0x2a00007 is 44040199. Between them they cover hexadecimal
  // and decimal, and the value given as its own word or after an equals sign.
  EXPECT_EQ(parse({"--window", "0x2a00007", "w.mp4"}).window, 0x2a00007u);
  EXPECT_EQ(parse({"--window=44040199", "w.mp4"}).window, 44040199u);
  for (const auto& [word, audio] : std::vector<std::pair<std::string, Audio>>{
           {"desktop", Audio::desktop}, {"mic", Audio::microphone}, {"both", Audio::both}, {"none", Audio::none}}) {
    EXPECT_EQ(parse({"--audio", word, "a.mp4"}).audio, audio) << word;
  }
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_TRUE(parse({"--version"}).version);
}

TEST(RecordOptions, RefusesWhatItCannotRead) {
  // Each row must fail by itself. The first holds no words at all, so only the program's name
  // reaches the parser and the output path is missing; the last ends on an option whose value
  // never comes. --window is refused beside --display and beside --rect.
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"a.mp4", "b.mp4"},
      {"--display", "one", "a.mp4"},
      {"--display", "-1", "a.mp4"},
      {"--window", "0xZZ", "a.mp4"},
      {"--window", "5", "--display", "1", "a.mp4"},
      {"--window", "5", "--rect", "0,0,2,2", "a.mp4"},
      {"--rect", "0,0,2", "a.mp4"},
      {"--rect", "0,0,-2,2", "a.mp4"},
      {"--size", "320", "a.mp4"},
      {"--size", "320x180x2", "a.mp4"},
      {"--fps", "3.5", "a.mp4"},
      {"--duration", "nan", "a.mp4"},
      {"--duration", "-1", "a.mp4"},
      {"--bitrate", "", "a.mp4"},
      {"--loud", "a.mp4"},
      {"--audio", "speakers", "a.mp4"},
      {"--audio", "", "a.mp4"},
      {"a.mp4", "--fps"},
  };
  for (const auto& words : refused) {
    std::string line;
    for (const auto& word : words) line += word + " ";
    EXPECT_THROW(parse(words), UsageError) << line;
  }
}

}  // namespace
}  // namespace tovek::record
