// Reading MDL text: the text is turned into the bytes of the MDX file it
// stands for, and the model loads those bytes as it loads any MDX file, so
// that the records, the tree, the check and a save of a model read from
// text are those of its MDX.
//
// The text is read as other tools write it: fields in any order inside a
// block, `static` values, counts and fields left out where they hold their
// default, comments anywhere between tokens, CR LF or LF. What the text
// says but cannot be taken as it stands is a finding with its line and
// column, not a refusal: a count that disagrees with the entries after it
// (the entries are read), a block or statement this program does not know
// (skipped), a string longer than its field (cut). A text that cannot be
// read at all (a brace left open, a word where a number must stand) gives
// one message, `line L, column C: expected ...`, and nothing is loaded.
//
// Our own lines (`// quarvel: ...`, see mdl_save.h) give back what the
// blocks cannot say; a record or chunk they carry whole is taken from them,
// and its block is then for other readers only. Where no line says
// otherwise, a chunk's size is the length of what the text gives, and each
// record's sizes are those of its parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/byte_reader.h"
#include "model.h"

namespace quarvel::mdl {

// Reads the text into the bytes of an MDX file and the findings on the
// way (each with its line and column; past ByteReader::kMaxFindings only
// counted, in `unkept`). False with the one message when the text cannot be
// read.
bool MdlToMdx(std::string_view text, std::vector<std::uint8_t>& mdx,
              std::vector<Finding>& findings, std::string& error,
              std::size_t* unkept = nullptr);

// Whether a file's bytes are to be read as MDL text: they do not begin
// with "MDLX", and the first thing in them, after blanks and comments, is a
// keyword. Anything else is read as MDX (and told apart there).
bool IsMdlText(const std::uint8_t* data, std::size_t size);

// Loads a file's bytes into the model, MDX or MDL text by their content.
// False with the message when they are text that cannot be read: the model
// and the tree are then as they were.
bool LoadModelFile(Model& model, const std::uint8_t* data, std::size_t size, TreeView* tree,
                   std::string& error);

}  // namespace quarvel::mdl
