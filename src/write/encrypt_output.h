// The protection of an encrypted input, written again: every string and
// stream of the output encrypted under its new object number, as the
// input's encryption dictionary (which the output carries unchanged) says.
#pragma once

#include <cstdint>
#include <string>

#include "analyze/run_state.h"
#include "core/heap_block.h"
#include "write/output_plan.h"

namespace quire {

// 'encrypt_output()' - for an encrypted input (run.encryption), the texts
// and stream data of every object that stands in the file encrypted: the
// strings of its text written as hex strings of their ciphertext, its stream
// data encrypted (and /Length set to the new length), but for what stays
// plain (stream_crypt_method). Objects inside object streams keep their
// strings plain (their stream is encrypted as a whole); the encryption
// dictionary, the linearization dictionary and the cross-reference streams
// are not encrypted; the hint stream is encrypted where it is built
// (encrypt_hint_data). AES vectors come from the system's random source, or
// follow from run.options.fixed_iv_seed. Returns false with the message
// set when no random bytes can be had. Nothing happens for a plain input.
bool encrypt_output(const run_state &run, output_plan &plan);

// 'encrypt_hint_data()' - the hint stream's data[0, n) encrypted as object
// num's stream, into out (out_len bytes); data unchanged for a plain input.
void encrypt_hint_data(const run_state &run, output_plan &plan, std::int32_t num, heap_block<unsigned char> &data,
                       std::uint64_t &len);

// 'encrypt_trailer_entry()' - " /Encrypt ..." for the trailers and
// cross-reference stream dictionaries: the dictionary's new number, or its
// text when it stood in the trailer; "" for a plain input.
std::string encrypt_trailer_entry(const run_state &run, const output_plan &plan);

// 'encrypted_file_id()' - "/ID [<...><...>]" with the input's first /ID
// string, which the file key depends on, and its second.
std::string encrypted_file_id(const run_state &run);

}  // namespace quire
