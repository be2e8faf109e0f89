// The plug-in's part of the printer settings: answering the size, writing the
// defaults, and converting a block a driver hands over into a valid one.
#pragma once
#include "oem_ids.h"

namespace dotforge {

// The default block: size 16, the signature, version 1, data 0.
void write_default_block(OemPrivateBlock* out);

// Converts `in` into `out`: data := 0; with equal signatures the bytes of `in` are
// copied over `out`, as many as the smaller of the two size fields say but never
// more than the block really holds (16); otherwise the signature is set. Then the
// version becomes 1 and the size 16. Nothing happens unless both blocks are given.
void convert_block(const OemPrivateBlock* in, OemPrivateBlock* out);

}  // namespace dotforge
