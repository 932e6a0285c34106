// Words that Tesseract ended short of their ink.
#pragma once

#include <optional>

#include "platform/tesseract_recogniser.hpp"
#include "platform/vips_image.hpp"

namespace tovek::recognition {

// The column after the last ink of a run that goes on from `word`'s right
// end, left unread in `rest` (the picture read with the words read blanked
// out): its first ink within `letterGap` columns of the word's end, each
// ink column after within `letterGap` of the one before, in the word's
// rows; none without a run of at least two columns of ink. Tesseract cuts
// a word of a monospaced font short where its signs run on, dropping what
// follows ("09" of "09:15:11,204", "-rw-r" of "-rw-r--r--").
std::optional<int> unreadInkAfter(const ReadWord& word, const GreyPicture& rest, int letterGap);

// The first column of ink left unread in `rest` before `word`'s left end in
// the word's rows; none when no run of at least two columns of ink lies
// there. Tesseract's layout leaves the first column of a listing unread
// ("-rw-r--r--" of `ls -l`), and a monospaced line read after it then
// starts short of its row's first ink.
std::optional<int> unreadInkBefore(const ReadWord& word, const GreyPicture& rest);

// Whether most of `word`'s columns hold ink in its rows of `rest`: a word
// read again over ink left unread, not over a word read (and blanked) before.
bool mostlyUnread(const ReadWord& word, const GreyPicture& rest);

}  // namespace tovek::recognition
