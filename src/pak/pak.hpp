// Memory PAKs as data, with no screen in them: the card, the most cards the
// program holds and the two ways a card is asked (card.hpp), the 441-byte
// record (record.hpp), a PAK's cards as study asks them and the key a PAK
// goes by in the logs (cards.hpp), and here the names of the data files
// beside the PAKs. It uses storage/ (the record file's length rule) and
// base/ only; the screens that choose and load a PAK are in selection/.
#pragma once

namespace kestrane {

// The data files of the program's directory, beside its PAKs.
inline constexpr const char* ScoreLogName = "SCORE.DAT";
inline constexpr const char* ReviewLogName = "REVIEW.DAT";

}  // namespace kestrane
