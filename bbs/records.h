// The two images the door shares with the BBS: the caller's drop-file record
// and the BBS configuration. Both are byte-exact copies of the files, laid out
// as packed records whose offsets are checked at compile time, so a field is
// read and written in place and every byte the door does not own survives.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/served.h"
#include "pc/pc.h"
#include "posix/dosfile.h"

namespace velk::bbs {

#pragma pack(push, 1)

// A length-prefixed text of at most N characters, N + 1 bytes in the file.
// A length byte above N (a damaged file) reads as N.
template <size_t N>
struct ptext {
    uint8_t len;
    uint8_t chars[N];

    size_t size() const { return len > N ? N : len; }
    bool empty() const { return size() == 0; }
    std::string str() const { return std::string(reinterpret_cast<const char*>(chars), size()); }
    void set(std::string_view s) {
        size_t n = s.size() > N ? N : s.size();
        std::memcpy(chars, s.data(), n);
        len = static_cast<uint8_t>(n);
    }
};

// A little-endian number at any byte offset. It is read and written by
// value only: a reference to a misaligned integer (which std::min or a test
// assertion would bind) is undefined behaviour, a reference to this is not.
template <typename T>
struct unaligned {
    uint8_t bytes[sizeof(T)];

    operator T() const {
        T v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    unaligned& operator=(T v) {
        std::memcpy(bytes, &v, sizeof v);
        return *this;
    }
    unaligned& operator+=(T v) { return *this = static_cast<T>(T(*this) + v); }
    unaligned& operator-=(T v) { return *this = static_cast<T>(T(*this) - v); }
    unaligned& operator++() { return *this += 1; }
    unaligned& operator--() { return *this -= 1; }
    T operator++(int) {
        T old = *this;
        *this += 1;
        return old;
    }
    T operator--(int) {
        T old = *this;
        *this -= 1;
        return old;
    }
};
static_assert(std::endian::native == std::endian::little, "the images are little-endian");

using u8 = uint8_t;
using u16 = unaligned<uint16_t>;
using i32 = unaligned<int32_t>;

struct exitinfo_image {
    u16 Baud;                   // 0
    i32 TotalCalls;             // 2
    ptext<35> LastCaller;       // 6
    u8 reserved_42[199];
    ptext<35> UserName;         // 241
    ptext<25> Location;         // 277
    ptext<15> Password;         // 303
    ptext<12> DataPhone;        // 319
    ptext<12> VoicePhone;       // 332
    ptext<5> LastTime;          // 345
    ptext<8> LastDate;          // 351
    u8 Attribute;               // 360
    u8 FlagsA, FlagsB, FlagsC, FlagsD;  // 361
    u16 NetmailCredit;          // 365 (low half of a 32-bit count)
    u16 reserved_367;
    u16 MsgsPosted;             // 369
    u16 HighRead;               // 371
    u16 SecurityLevel;          // 373
    u16 TimesCalled;            // 375
    u16 UploadFiles;            // 377
    u16 DownloadFiles;          // 379
    u16 UploadKB;               // 381
    u16 DownloadKB;             // 383
    u16 reserved_385;
    u16 TimeUsedToday;          // 387
    u16 ScreenLength;           // 389
    u8 reserved_391;
    u8 Attribute2;              // 392
    u8 Group;                   // 393
    u8 reserved_394[5];
    u8 EventStatus;             // 399
    ptext<5> EventTime;         // 400
    u8 EventErrorLevel;         // 406
    u8 reserved_407[28];
    u16 TimeLeft;               // 435
    u8 reserved_437[12];
    u16 KFCount;                // 449
    u16 SpeedLimit;             // 451
    ptext<5> WriteTime;         // 453
    u8 reserved_459[16];
    u8 WantsChat;               // 475
    u8 reserved_476[453];
    ptext<35> Handle;           // 929
    ptext<80> Comment;          // 965
    ptext<8> FirstCallDate;     // 1046
    u8 reserved_1055[25];
    ptext<8> BirthDate;         // 1080
    ptext<8> F6Date;            // 1089
    u8 reserved_1098;
    u8 K1Value;                 // 1099
    u8 K2Value;                 // 1100
    u8 LanguageNumber;          // 1101
    u8 DateFormat;              // 1102
    ptext<35> OtherName;        // 1103
    u8 reserved_1139[43];
    u8 SpeedSuffixOn;           // 1182
    u8 SysopNext;               // 1183
    u8 EmsiSession;             // 1184
    u8 reserved_1185[82];
    ptext<40> EmsiCapabilities;  // 1267
    ptext<40> EmsiExtra;        // 1308
    ptext<40> EmsiSoftware;     // 1349
    u8 reserved_1390[103];
};

struct config_image {
    u8 reserved_0[595];
    ptext<5> PagingStart[7];    // 595, Sunday first
    ptext<5> PagingEnd[7];      // 637
    u8 reserved_679[133];
    ptext<60> TextFilesPath;    // 812
    u8 reserved_873[122];
    ptext<60> MsgBasePath;      // 995
    ptext<60> SysPath;          // 1056
    u8 reserved_1117[257];
    ptext<35> SysopName;        // 1374
    ptext<60> LogFileName;      // 1410
    u8 reserved_1471[4];
    u8 DirectVideoOn;           // 1475
    u8 SnowCheckOn;             // 1476
    u8 reserved_1477[10];
    u16 PageLength;             // 1487
    u8 reserved_1489[35];
    u8 StatusFore;              // 1524
    u8 StatusBack;              // 1525
    u8 reserved_1526[2];
    u8 WantChatFore;            // 1528
    u8 WantChatBack;            // 1529
    u8 reserved_1530[8];
    u8 MultiLine;               // 1538
    u8 reserved_1539[8];
    u8 LogStyle;                // 1547
    u8 reserved_1548[739];
    ptext<10> SpeedSuffix;      // 2287
    u8 reserved_2298[331];
    u8 SendBreak;               // 2629
    u8 reserved_2630[397];
    ptext<60> SemaphorePath;    // 3027
    u8 reserved_3088[98];
};

#pragma pack(pop)

constexpr size_t exitinfo_size = 1493;
constexpr size_t config_size = 3186;
static_assert(sizeof(exitinfo_image) == exitinfo_size);
static_assert(sizeof(config_image) == config_size);

#define VELK_AT(rec, field, off) static_assert(offsetof(rec, field) == (off), #field)
VELK_AT(exitinfo_image, TotalCalls, 2);
VELK_AT(exitinfo_image, LastCaller, 6);
VELK_AT(exitinfo_image, UserName, 241);
VELK_AT(exitinfo_image, Location, 277);
VELK_AT(exitinfo_image, Password, 303);
VELK_AT(exitinfo_image, DataPhone, 319);
VELK_AT(exitinfo_image, VoicePhone, 332);
VELK_AT(exitinfo_image, LastTime, 345);
VELK_AT(exitinfo_image, LastDate, 351);
VELK_AT(exitinfo_image, Attribute, 360);
VELK_AT(exitinfo_image, FlagsD, 364);
VELK_AT(exitinfo_image, NetmailCredit, 365);
VELK_AT(exitinfo_image, MsgsPosted, 369);
VELK_AT(exitinfo_image, HighRead, 371);
VELK_AT(exitinfo_image, SecurityLevel, 373);
VELK_AT(exitinfo_image, TimesCalled, 375);
VELK_AT(exitinfo_image, UploadFiles, 377);
VELK_AT(exitinfo_image, DownloadFiles, 379);
VELK_AT(exitinfo_image, UploadKB, 381);
VELK_AT(exitinfo_image, DownloadKB, 383);
VELK_AT(exitinfo_image, TimeUsedToday, 387);
VELK_AT(exitinfo_image, ScreenLength, 389);
VELK_AT(exitinfo_image, Attribute2, 392);
VELK_AT(exitinfo_image, Group, 393);
VELK_AT(exitinfo_image, EventStatus, 399);
VELK_AT(exitinfo_image, EventTime, 400);
VELK_AT(exitinfo_image, EventErrorLevel, 406);
VELK_AT(exitinfo_image, TimeLeft, 435);
VELK_AT(exitinfo_image, KFCount, 449);
VELK_AT(exitinfo_image, SpeedLimit, 451);
VELK_AT(exitinfo_image, WriteTime, 453);
VELK_AT(exitinfo_image, WantsChat, 475);
VELK_AT(exitinfo_image, Handle, 929);
VELK_AT(exitinfo_image, Comment, 965);
VELK_AT(exitinfo_image, FirstCallDate, 1046);
VELK_AT(exitinfo_image, BirthDate, 1080);
VELK_AT(exitinfo_image, F6Date, 1089);
VELK_AT(exitinfo_image, K1Value, 1099);
VELK_AT(exitinfo_image, K2Value, 1100);
VELK_AT(exitinfo_image, LanguageNumber, 1101);
VELK_AT(exitinfo_image, DateFormat, 1102);
VELK_AT(exitinfo_image, OtherName, 1103);
VELK_AT(exitinfo_image, SpeedSuffixOn, 1182);
VELK_AT(exitinfo_image, SysopNext, 1183);
VELK_AT(exitinfo_image, EmsiSession, 1184);
VELK_AT(exitinfo_image, EmsiCapabilities, 1267);
VELK_AT(exitinfo_image, EmsiExtra, 1308);
VELK_AT(exitinfo_image, EmsiSoftware, 1349);
VELK_AT(config_image, PagingStart, 595);
VELK_AT(config_image, PagingEnd, 637);
VELK_AT(config_image, TextFilesPath, 812);
VELK_AT(config_image, MsgBasePath, 995);
VELK_AT(config_image, SysPath, 1056);
VELK_AT(config_image, SysopName, 1374);
VELK_AT(config_image, LogFileName, 1410);
VELK_AT(config_image, DirectVideoOn, 1475);
VELK_AT(config_image, SnowCheckOn, 1476);
VELK_AT(config_image, PageLength, 1487);
VELK_AT(config_image, StatusFore, 1524);
VELK_AT(config_image, StatusBack, 1525);
VELK_AT(config_image, WantChatFore, 1528);
VELK_AT(config_image, WantChatBack, 1529);
VELK_AT(config_image, MultiLine, 1538);
VELK_AT(config_image, LogStyle, 1547);
VELK_AT(config_image, SpeedSuffix, 2287);
VELK_AT(config_image, SendBreak, 2629);
VELK_AT(config_image, SemaphorePath, 3027);
#undef VELK_AT

// The drop files a BBS may leave for the door.
enum class drop_kind : uint8_t { none, exitinfo, door32, doorsys, dorinfo };

// The session record: the drop-file image and what the door derives from it.
struct session_record {
    exitinfo_image d;
    bool AnsiOn = true;
    bool AvatarOn = false;
    bool LocalMode = false;
    bool ExitInfoLoaded = false;
    // The EXITINFO.BBS that was read: the record goes back to it and to
    // no other file that may have taken its name during the call.
    platform::file_id exitinfo_file;
    uint8_t ComPort = 0;
    uint8_t NodeNumber = 1;
    std::string program_directory;    // the door's own, ends with the separator
    // Where the BBS left the drop file when the door's command line says so:
    // a node directory (ends with the separator), and the one file named
    // there. Both empty: the BBS's own place, searched.
    std::string drop_directory;
    std::string drop_file;
    drop_kind drop_source = drop_kind::none;  // the file the caller came from
    // The line the drop file names for its port (DOOR32.SYS's socket), empty
    // when the port's own setting says which line it is.
    std::string link;
    // The caller's line as this call chose it: the door's command line's,
    // and the drop file's once the call is taken from it.
    platform::line_choice line;
    std::string activity;             // what the activity file says (also on a single-line system)
};

// The BBS configuration: the first bytes of CONFIG.RA and what follows from it.
struct system_config {
    config_image c;
    std::string SystemDirectory;   // ends in a backslash, or empty
    bool ConfigLoaded = false;
};

inline session_record& session() { return common::served<session_record>(); }
inline system_config& config() { return common::served<system_config>(); }

}  // namespace velk::bbs
