#!/bin/sh
# One call on a sample BBS, for trying the door: `make demo` (the sysop is the
# caller, in this terminal) and `make demo-telnet` (the caller comes in by
# telnet on 127.0.0.1:2323, this terminal is the sysop's screen).
#
#   sh tools/demo.sh BUILD_DIR local|telnet
#
# Everything is written under BUILD_DIR/demo and nothing is installed.
set -eu

build=${1:-build}
mode=${2:-local}
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
demo=$build/demo
door=$build/velk
bbs=$build/tools/velk-bbs
listen=127.0.0.1:2323

if [ ! -x "$door" ] || [ ! -x "$bbs" ]; then
    echo "The demo needs the door ($door) and the stand-in BBS ($bbs);"
    echo "this checkout does not build them yet. What was built:"
    ls "$build" | sed 's/^/  /'
    exit 0
fi

# A door directory as a sysop would set it up: the program with its control
# file and display files beside it (the door looks for them there).
rm -rf "$demo"
mkdir -p "$demo/door" "$demo/bbs"
cp "$door" "$demo/door/velk"
cp "$src"/samples/VELK.CTL "$src"/samples/*.ANS "$src"/samples/*.AVT \
   "$src"/samples/*.ASC "$demo/door/"

# The BBS side: an ANSI caller with an hour left, the tune in the system
# directory.
if [ "$mode" = telnet ]; then speed=38400; else speed=0; fi
cat > "$demo/caller.txt" <<EOF
UserName = Demo Caller
Location = Testville
Baud = $speed
ComPort = 1
Ansi = yes
Avatar = no
TimeLeft = 60
SecurityLevel = 100
PageLength = 60
SysopName = Demo Sysop
SystemName = Velk Demo BBS
EOF
"$bbs" make "$demo/bbs" "$demo/caller.txt"
cp "$src"/samples/PAGE.RA "$demo/bbs/"

export RA="$demo/bbs"
export VELK_DRIVES="C=/,D=$demo"
echo
if [ "$mode" = telnet ]; then
    export VELK_COM1="telnet-listen:$listen"
    echo "The door will wait for its caller. Connect from another terminal:"
    echo
    echo "    telnet ${listen%:*} ${listen#*:}"
    echo
    echo "The caller's screen uses the PC character set: a BBS terminal such as"
    echo "SyncTERM shows it best; in a UTF-8 terminal try"
    echo "    luit -encoding CP437 telnet ${listen%:*} ${listen#*:}"
    echo "This terminal is the sysop's screen: ALT-C chats, ALT-Q (or ESC q)"
    echo "sends the caller back, F1-F10 turn the status bar's pages."
else
    echo "A local call: you are the caller and the sysop at once."
    echo "  A, B      check a partition (C is 'not available')"
    echo "  P         page the sysop; answer with C (chat, ESC ends it) or A"
    echo "  N         the info screen"
    echo "  Q, ALT-Q  back to the BBS (ALT is ESC + letter too)"
fi
echo
printf "Press Enter to start the door. "
read answer || true

cd "$demo/bbs"
status=0
"$demo/door/velk" || status=$?

echo
echo "The door ended with exit code $status. EXITINFO.BBS as it came back:"
"$bbs" show "$demo/bbs/EXITINFO.BBS"
