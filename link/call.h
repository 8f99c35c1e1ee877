// The caller's link of one call.
#pragma once
#include "bbs/call.h"
#include "common/served.h"
#include "link/link.h"

namespace velk::link {

struct call : bbs::call, common::records<link_state> {};

}  // namespace velk::link
