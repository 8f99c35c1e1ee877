// The sysop chat of one call.
#pragma once
#include "chat/chat.h"
#include "common/served.h"
#include "supervise/call.h"

namespace velk::chat {

struct call : supervise::call, common::records<chat_state> {};

}  // namespace velk::chat
