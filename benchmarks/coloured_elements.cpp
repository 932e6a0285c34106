/*
 * Turns a list of text lines into ImageMagick argument lists, each paired with the words it will
 * show; nothing is rendered here. One loop goes through a table of kinds and calls that kind's
 * maker with a font, a size and a picture number. The maker lays boxes, gradients and words out on
 * a drawing object, which appends the operations in painting order and records the words as truth.
 * All makers draw from one running word cursor, so the order of the calls decides which words a
 * picture gets. Choices come from remainders of counters, not from random numbers, so equal input
 * gives equal pictures.
 */
#include "coloured_elements.hpp"

#include <algorithm>
#include <cstddef>
#include <sstream>

namespace tovek::benchmarks {

namespace {

constexpr int kWidth = 760;

// The name is handed to ImageMagick, while the advance serves only the layout estimates here and
// does not change how the text is drawn.
struct Font {
  std::string name;
  double advance;  // a generous mean advance per character, in em
};

// Fonts are chosen by position, so reordering or resizing this list changes the font of existing
// pictures.
const std::vector<Font> kFonts = {
    {"DejaVu-Sans", 0.62},      {"Liberation-Sans", 0.56},     {"Noto-Sans-Regular", 0.58},
    {"DejaVu-Sans-Bold", 0.70}, {"Liberation-Sans-Bold", 0.62}, {"Noto-Sans-Bold", 0.64},
};

// Saturated grounds that carry white text, and light ones that carry dark text.
const std::vector<std::string> kStrong = {
    "#2a5caa", "#0d6efd", "#198754", "#dc3545", "#6f42c1", "#d63384", "#e95420", "#007acc",
    "#c62828", "#2e7d32", "#00838f", "#5e35b1", "#ad1457", "#ef6c00", "#3584e4", "#26a269",
};
const std::vector<std::string> kLight = {"#ffc107", "#0dcaf0", "#f8d7da", "#d1e7dd", "#fff3cd",
                                         "#cfe2ff", "#a5d6a7", "#ffe082"};
const std::vector<std::string> kSelections = {"#0078d7", "#3584e4", "#2a5caa", "#1a73e8",
                                              "#e95420", "#6a1b9a", "#00796b"};
const std::vector<std::pair<std::string, std::string>> kDarkGradients = {
    {"#1a2a6c", "#b21f1f"}, {"#0f2027", "#2c5364"}, {"#4a00e0", "#8e2de2"},
    {"#c0392b", "#8e44ad"}, {"#134e5e", "#71b280"}, {"#e65c00", "#b8002e"}};
const std::vector<std::pair<std::string, std::string>> kLightGradients = {
    {"#fdfbfb", "#ebedee"}, {"#e0eafc", "#cfdef3"}, {"#fff1eb", "#ace0f9"},
    {"#f6d365", "#fda085"}, {"#d4fc79", "#96e6a1"}};
// Syntax, link and placeholder colours on a light and on a dark editor.
const std::vector<std::string> kInksOnLight = {"#0000ff", "#a31515", "#008000", "#795e26",
                                               "#af00db", "#0b57d0", "#8a8a8a", "#267f99"};
const std::vector<std::string> kInksOnDark = {"#569cd6", "#ce9178", "#6a9955", "#dcdcaa",
                                              "#c586c0", "#4ec9b0", "#9cdcfe", "#8ab4f8"};

// Words taken in turn from the benchmark's lines.
class WordSource {
 public:
  // Splits at white space only, so punctuation stays attached to its word, as in "dog.".
  explicit WordSource(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
      std::istringstream in(line);
      for (std::string w; in >> w;) words_.push_back(w);
    }
  }
  // The cursor wraps round: with 5 words and next_ at 4, taking 2 gives the last word and then the
  // first. At least one word must exist, because the index is a remainder by the size.
  std::vector<std::string> take(std::size_t count) {
    std::vector<std::string> taken;
    for (std::size_t i = 0; i < count; ++i) taken.push_back(words_[next_++ % words_.size()]);
    return taken;
  }

 private:
  std::vector<std::string> words_;
  // Never reset, so each picture goes on where the one before it stopped.
  std::size_t next_ = 0;
};

// The separator is added only once there is text, so {"Open", "recent"} gives "Open recent" with
// no space at either end.
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// One picture being drawn: its convert arguments and its words.
class Drawing {
 public:
  // ImageMagick works through its arguments from left to right, so -size has to come before the
  // xc: canvas it applies to. At a density of 72 one point is one pixel, which makes -pointsize a
  // size in pixels.
  Drawing(const Font& font, int px, const std::string& ground, int height)
      : font_(font), px_(px) {
    args_ = {"-size", std::to_string(kWidth) + "x" + std::to_string(height), "xc:" + ground,
             "-density", "72", "-font", font.name, "-pointsize", std::to_string(px)};
  }

  int px() const { return px_; }
  // An estimate rounded to the nearest pixel: "Open" at 16 px with an advance of 0.62 is 4 * 0.62
  // * 16 = 39.68, so 40. It counts bytes, so a character outside ASCII counts more than once.
  int textWidth(const std::string& text) const {
    return static_cast<int>(text.size() * font_.advance * px_ + 0.5);
  }

  // The far corner is part of the shape, hence the - 1: x = 4 and w = 752 fill columns 4 to 755.
  void box(int x, int y, int w, int h, int radius, const std::string& colour) {
    // ImageMagick draws no rounded rectangle with corners of radius 0.
    std::string shape = (radius > 0 ? "roundrectangle " : "rectangle ") + std::to_string(x) +
                        "," + std::to_string(y) + " " + std::to_string(x + w - 1) + "," +
                        std::to_string(y + h - 1);
    if (radius > 0) shape += " " + std::to_string(radius) + "," + std::to_string(radius);
    args_.insert(args_.end(), {"-fill", colour, "-draw", shape});
  }

  // The parentheses build the gradient as an image of its own, running from left to right, and
  // -composite then lays it over the canvas. It covers what is already there, so text on it must
  // be added afterwards.
  void gradient(int x, int y, int w, int h, const std::string& from, const std::string& to) {
    args_.insert(args_.end(),
                 {"(", "-size", std::to_string(w) + "x" + std::to_string(h), "-define",
                  "gradient:direction=East", "gradient:" + from + "-" + to, ")", "-geometry",
                  "+" + std::to_string(x) + "+" + std::to_string(y), "-composite"});
  }

  // Text vertically centred in the band [y, y + h), starting at x.
  void text(int x, int y, int h, const std::vector<std::string>& words, const std::string& ink) {
    // -annotate places the baseline, not the top of the text. Capitals are taken as 0.72 of the
    // size high: at 16 px in a band of 30 that is 11, and (30 + 11) / 2 puts the baseline 20 px
    // below y.
    const int baseline = y + (h + static_cast<int>(0.72 * px_)) / 2;
    args_.insert(args_.end(), {"-fill", ink, "-annotate",
                               "+" + std::to_string(x) + "+" + std::to_string(baseline),
                               joined(words)});
    // Recorded together with the drawing argument, so the truth holds what was drawn, in drawing
    // order.
    truth_.insert(truth_.end(), words.begin(), words.end());
  }

  // LCD-style colour fringes: red smeared one way, blue the other.
  void fringes() {
    // Each kernel averages a pixel with one horizontal neighbour, on opposite sides for red and
    // blue, and green stays sharp. It works on finished pixels, so it must follow all drawing;
    // +channel ends the restriction to one channel.
    args_.insert(args_.end(), {"-channel", "R", "-morphology", "Convolve", "3x1: 0.5,0.5,0",
                               "-channel", "B", "-morphology", "Convolve", "3x1: 0,0.5,0.5",
                               "+channel"});
  }

  // Call it once, after the last drawing call, because it appends the closing arguments to args_.
  // The kind stays empty here and is filled in by colouredElementPictures.
  ElementPicture picture(bool withFringes) {
    if (withFringes) fringes();
    args_.insert(args_.end(), {"-depth", "8"});
    return {"", font_.name + " " + std::to_string(px_) + "px" + (withFringes ? " fringes" : ""),
            args_, truth_};
  }

 private:
  Font font_;
  int px_;
  std::vector<std::string> args_;
  std::vector<std::string> truth_;
};

// Wraps round, so callers can pass a growing index; the list must not be empty.
const std::string& pick(const std::vector<std::string>& from, std::size_t i) {
  return from[i % from.size()];
}

ElementPicture bars(WordSource& words, const Font& font, int px, int n, bool fringes) {
  const int h = px + 14, gap = 12, count = 6;
  // The height leaves a gap above, between and below the bars: at 10 px, 6 * (24 + 12) + 12 = 228.
  Drawing d(font, px, n % 2 ? "#ffffff" : "#f0f0f0", count * (h + gap) + gap);
  for (int i = 0; i < count; ++i) {
    const int y = gap + i * (h + gap);
    // Steps of 3 through 16 colours keep the six bars of a picture different from each other.
    d.box(0, y, kWidth, h, 0, pick(kStrong, n * 5 + i * 3));
    d.text(12, y, h, words.take(4), "#ffffff");
    const auto right = words.take(2);
    // Right-aligned by the estimated width, so an estimate on the large side leaves a wider margin
    // instead of pushing text off the edge.
    d.text(kWidth - 12 - d.textWidth(joined(right)), y, h, right, "#f2f2f2");
  }
  return d.picture(fringes);
}

// A box with a label `padding` pixels in from its sides, white on a strong
// colour or dark on a light one; its width.
int labelledBox(Drawing& d, int x, int y, int h, int padding, int radius,
                const std::vector<std::string>& label, std::size_t k, bool light) {
  // The box follows the estimated text width: 30 px of text with a padding of 14 gives 58. Callers
  // add this width to x to place the next box.
  const int w = d.textWidth(joined(label)) + 2 * padding;
  d.box(x, y, w, h, radius, light ? pick(kLight, k) : pick(kStrong, k));
  d.text(x + padding, y, h, label, light ? "#212529" : "#ffffff");
  return w;
}

ElementPicture buttons(WordSource& words, const Font& font, int px, int n, bool fringes) {
  const int h = px + 14, gap = 14, rows = 5;
  Drawing d(font, px, n % 2 ? "#ffffff" : "#2b2b2b", rows * (h + gap) + gap);
  for (int r = 0; r < rows; ++r) {
    int x = 16;
    for (int c = 0; c < 3; ++c) {
      // Runs on without gaps across columns and rows, so the 15 buttons take successive values and
      // exactly three of them meet k % 5 == 4 and are light.
      const std::size_t k = n * 7 + r * 3 + c;
      x += labelledBox(d, x, gap + r * (h + gap), h, 14, 4, words.take(1 + (r + c + n) % 2), k,
                       k % 5 == 4) +
           18;
    }
  }
  return d.picture(fringes);
}

ElementPicture chips(WordSource& words, const Font& font, int px, int n, bool fringes) {
  const int h = px + 8, gap = 12, rows = 6;
  Drawing d(font, px, n % 2 ? "#ffffff" : "#f6f8fa", rows * (h + gap) + gap);
  for (int r = 0; r < rows; ++r) {
    int x = 14;
    for (int c = 0; c < 4; ++c) {
      // Exactly one chip in each row is light, and its column moves with n: the fourth for n = 0,
      // the third for n = 1. The padding of h / 2 + 2 keeps labels clear of a pill's round ends,
      // whose radius is h / 2.
      const std::size_t k = n * 5 + r * 4 + c;
      // Badges have small corners, chips are pills.
      x += labelledBox(d, x, gap + r * (h + gap), h, h / 2 + 2, (r + n) % 2 ? h / 2 : 3,
                       words.take(1), k, k % 4 == 3) +
           14;
    }
  }
  return d.picture(fringes);
}

ElementPicture selectedRows(WordSource& words, const Font& font, int px, int n, bool fringes) {
  const int h = px + 10, rows = 10;
  Drawing d(font, px, n % 2 ? "#ffffff" : "#fafafa", rows * h + 16);
  for (int r = 0; r < rows; ++r) {
    const int y = 8 + r * h;
    // A multiple selection: every other row highlighted.
    const bool selected = (r + n) % 2 == 0;
    // Highlighted rows are two apart, so the index moves by 2 through seven colours and the five
    // highlights of a picture all differ.
    if (selected) d.box(4, y, kWidth - 8, h, 0, pick(kSelections, n + r));
    d.text(16, y, h, words.take(4), selected ? "#ffffff" : "#1f1f1f");
  }
  return d.picture(fringes);
}

ElementPicture banners(WordSource& words, const Font& font, int px, int n, bool fringes) {
  const int h = 2 * px + 16, gap = 10, count = 4;
  Drawing d(font, px, "#ffffff", count * (h + gap) + gap);
  for (int i = 0; i < count; ++i) {
    const int y = gap + i * (h + gap);
    // Two dark banners are followed by a light one: for n = 0 the third of the four is light.
    const bool dark = (i + n) % 3 != 2;
    const auto& [from, to] = dark ? kDarkGradients[(n * 2 + i) % kDarkGradients.size()]
                                  : kLightGradients[(n + i) % kLightGradients.size()];
    // Must come before the text, which the composited gradient would otherwise cover.
    d.gradient(0, y, kWidth, h, from, to);
    d.text(24, y, h, words.take(6), dark ? "#ffffff" : "#202124");
  }
  return d.picture(fringes);
}

ElementPicture colouredText(WordSource& words, const Font& font, int px, int n, bool fringes) {
  const int h = px + 8, lines = 8;
  // The caller turns fringes on for odd n too, so the dark pictures of this kind are also the
  // fringed ones.
  const bool dark = n % 2 == 1;
  Drawing d(font, px, dark ? "#1e1e1e" : "#ffffff", lines * h + 16);
  const auto& inks = dark ? kInksOnDark : kInksOnLight;
  for (int l = 0; l < lines; ++l) {
    int x = 14;
    for (int w = 0; w < 5; ++w) {
      const auto word = words.take(1);
      // Each word is drawn by itself to get its own ink; successive indices into eight inks give
      // neighbouring words different colours.
      d.text(x, 8 + l * h, h, word, pick(inks, n + l * 5 + w));
      x += d.textWidth(word[0] + " ");
    }
  }
  return d.picture(fringes);
}

using Maker = ElementPicture (*)(WordSource&, const Font&, int, int, bool);
// The position of an entry feeds the choice of font and size, and the order decides which words
// each kind receives, so inserting a kind changes the pictures of those after it.
const std::vector<std::pair<std::string, Maker>> kKinds = {
    {"status and title bars", bars}, {"buttons", buttons},
    {"badges and chips", chips},     {"selected rows", selectedRows},
    {"gradient banners", banners},   {"coloured text", colouredText}};

}  // namespace

// Read from the same table that labels the pictures, so the names can serve as keys for them.
std::vector<std::string> elementKinds() {
  std::vector<std::string> kinds;
  for (const auto& kind : kKinds) kinds.push_back(kind.first);
  return kinds;
}

// A perKind of zero or less gives an empty list.
std::vector<ElementPicture> colouredElementPictures(const std::vector<std::string>& lines,
                                                    int perKind) {
  WordSource words(lines);
  std::vector<ElementPicture> pictures;
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    for (int n = 0; n < perKind; ++n) {
      const Font& font = kFonts[(n + k) % kFonts.size()];
      // Steps of 3 modulo 7 go through all seven sizes in seven pictures. For n = 2 and k = 5 the
      // size is 10 + 11 % 7 = 14, and the font is entry 7 % 6 = 1.
      const int px = 10 + (n * 3 + static_cast<int>(k)) % 7;  // 10 to 16
      pictures.push_back(kKinds[k].second(words, font, px, n, n % 2 == 1));
      pictures.back().kind = kKinds[k].first;
    }
  }
  return pictures;
}

}  // namespace tovek::benchmarks
