// USERON.BBS, the BBS's list of who is on line on which node: a door that
// read EXITINFO.BBS finds its node there by the caller's name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "bbs/records.h"

namespace velk::bbs {

#pragma pack(push, 1)
// As far as anyone reads it; the rest of each record is left zero.
struct useron_record {
    ptext<35> Name;
    uint8_t reserved_36[36];
    uint8_t Node;               // 72
    uint8_t reserved_73[31];
};
#pragma pack(pop)
static_assert(sizeof(useron_record) == 104 && offsetof(useron_record, Node) == 72);

inline useron_record useron_entry(const std::string& name, int node) {
    useron_record r{};
    r.Name.set(name);
    r.Node = static_cast<uint8_t>(node);
    return r;
}

}  // namespace velk::bbs
