#pragma once

#include <string_view>

namespace merovac {

// The order of file names (UTF-8) that a Czech user expects, the order of the window's file
// list and of the command line's folders. Names are compared letter by letter in the Czech
// alphabet, letter case aside:
//   a b c č d e f g h ch i j k l m n o p q r ř s š t u v w x y z ž
// č, ř, š and ž are letters of their own; "ch" is one letter, after h; a letter with another
// accent (á, ď, é, ě, í, ň, ó, ť, ú, ů, ý, and the other Latin letters with a diacritic of
// U+00C0..U+017F) counts as its base letter. Spaces, punctuation and digits come before the
// letters, in the order of their code; every other character after them, likewise.
// Names equal so far are ordered by their accents (the unaccented first, at the first
// difference), then by letter case (lower case first), then by their bytes, so that the order
// is total and repeatable.
bool fileNameLess(std::string_view a, std::string_view b);

}  // namespace merovac
