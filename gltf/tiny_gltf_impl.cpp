// tinygltf's code, built here once, without its image codecs: images go in
// as the PNG bytes the texture library encodes, and a reader of the file
// (the tests) takes them as bytes. Built into the library rather than
// linked as Debian's shared one, so that the command line loads nothing
// more at its start.
// (Every file that includes the header is built without them: the library's
// compile definitions.)
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
