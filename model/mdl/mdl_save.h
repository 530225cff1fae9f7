// Saving a model as MDL text: the blocks in the order other tools write them
// (Version, Model, Sequences, GlobalSequences, Textures, Materials,
// TextureAnims, Geoset, GeosetAnim, Bone, Light, Helper, Attachment,
// PivotPoints, ParticleEmitter, ParticleEmitter2, RibbonEmitter,
// EventObject, Camera, CollisionShape, FaceFX, BindPose,
// ParticleEmitterPopcorn), with their spellings, every count exact and every
// real in the shortest form that reads back to its bits. A block is written
// for each chunk the model holds (Sequences and PivotPoints too only then,
// though some tools always write them). The texture animations and the particle, ribbon and popcorn
// emitters are chunks the model keeps as strays, whole: their blocks are
// for other readers, their bytes in the stray lines; so are the FaceFX and
// BindPose chunks, whose blocks are read from the strays' bytes.
//
// What the text has no words for goes into lines of our own, comments to
// every other reader, each on its own line between two top-level blocks,
// right after the block it belongs to (the header after Version, the
// strays after the last block):
//
//   // quarvel: PLACE WHAT VALUE...
//
// PLACE   `file`, a chunk tag (`SEQS`), or a record of it by its 0-based
//         index (`SEQS[3]`, `GEOS[0]`), or a part of one (`MTLS[0].Layer[1]`,
//         `GEOS[0].Anim[2]`, `CAMS[0].Target`).
// WHAT    a word: one of those below, or the MDL keyword of a statement.
// VALUE   a decimal integer, or bytes as lowercase hex, two digits a byte
//         (`-` for none).
//
// The lines:
//   file header HEX N        the file's first 8 bytes ("MDLXVERS" in a
//                            model) and the word after them
//   TAG size N               the chunk's size field as read, where it is
//                            not the length of what follows it, and for a
//                            chunk of blocks a record that holds no record
//                            (so that it is still there); without it the
//                            size is the length the text gives, so a text
//                            edited to hold more or less stays whole
//   TAG kept HEX             the chunk's bytes after its records
//   TAG bytes HEX            the whole chunk as the MDX save writes it (tag,
//                            size, contents): the chunk is taken from these
//                            bytes, and its blocks are there for other
//                            readers. Written for a chunk kept as bytes whose
//                            records are not all of its bytes (a damaged
//                            one).
//   TAG[i] bytes HEX         the same for one record whose bytes are not
//                            those its text gives: a geoset whose counts
//                            disagree with its entries, that keeps bytes or
//                            misses a part; a node whose size is not that of
//                            its parts, that keeps a replaced track, holds a
//                            track cut short, of an odd tag or
//                            interpolation, or with a NaN key; a geoset
//                            animation whose tracks are not alpha then
//                            colour; a record of a chunk kept as bytes
//                            whose tracks are not in its table's order; a
//                            layer (from 1100) whose texture list is not
//                            one to six entries, each storing its position.
//                            (A record the text gives whole is written in
//                            MDX as: its fields in file order, then its
//                            tracks in the order of its kind's table, each
//                            counting its keys; sizes from its parts; a
//                            node's tracks as translation, rotation,
//                            scaling.)
//   TAG[i] KEYWORD chars HEX the whole fixed-width field of that statement
//                            (a node's name: KEYWORD is the block's), when
//                            bytes after its text are not zero or it holds
//                            a '"' (the text holds it up to its first zero
//                            byte)
//   TAG[i] KEYWORD[k] bits H the 32-bit pattern of the k-th real of that
//                            statement, in the text's order (0-based over
//                            its numbers: for a list `Vertices`, element * 3
//                            + component; `Color` blue first), for a NaN
//                            written as 0; and for a fixed value the text
//                            leaves out because a track stands in its place
//                            (`GEOA[i] Alpha[0]`), when it is not the value
//                            a reader puts there (1 for alphas and emissive
//                            gains, 1 1 1 for colours, 0 for the rest); and
//                            for a real with no keyword (`LITE[i]
//                            ShadowIntensity[0]`, version 1200)
//   TAG[i] WORD N            an integer the text has no keyword for, or
//                            whose keyword keeps less than the word:
//                            `SEQS[i] unknown`, `SEQS[i] NonLooping` (a
//                            value other than 1), `TEXS[i] flags` and
//                            `GEOA[i] flags` (the whole word, when it holds
//                            bits without a keyword), `GEOS[i]
//                            SelectionFlags` (a value other than 0 and 4),
//                            `MODL unknown1` (the word after the name),
//                            `TAG[i] NodeType` (a node's whole type word,
//                            when it is not its block's kind bit with the
//                            bits its words name), `EVTS[i] GlobalSeqId`
//                            (other than -1), `LITE[i] LightType`,
//                            `PRE2[i] FilterMode`, `PRE2[i] HeadOrTail`,
//                            `PRE2[i] Squirt` (values without a word),
//                            `MTLS[i] flags`, `MTLS[i].Layer[j]
//                            ShadingFlags` (whole words with bits without a
//                            keyword), `MTLS[i].Layer[j] FilterMode`,
//                            `MTLS[i].Layer[j] TextureID` (the fixed id
//                            beside a TextureID track), `MTLS[i].Layer[j]
//                            LayerTextureID` (from 1100, where TextureID is
//                            the first entry of the texture list: the
//                            layer's own id word, when not 0)
//   stray AFTER BEFORE COPY OFFSET HEX
//                            a piece of the file no record holds, in file
//                            order: AFTER the chunk tag it follows, `header`
//                            or `end`; BEFORE the tag it goes right before
//                            or `-`; COPY the tag of the record it is an
//                            earlier copy of or `-`; OFFSET where it stood
//
// Reading back: the records from the blocks, then each line applied to the
// record it names; `bytes` lines replace what the blocks gave. Every record
// has its block, in order (one carried by its bytes too: a bone or an
// attachment without a node gets an empty block), so the i-th block of a
// kind is the record TAG[i]. The MDX file is then the header line's bytes,
// the format version, and the chunks and strays in the order the model
// saves them (the tests rebuild every sample so, byte for byte).
#pragma once

#include <string>

#include "model.h"

namespace quarvel::mdl {

// Appends the model as MDL text to `out`.
void SaveMdl(const Model& model, std::string& out);
std::string SaveMdl(const Model& model);

// Whether a file name asks for the text form: it ends in ".mdl", any case.
bool IsMdlName(std::string_view path);

}  // namespace quarvel::mdl
