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
    # An ordinary terminal of today speaks UTF-8; a BBS terminal such as
    # SyncTERM wants the PC's own bytes: VELK_CHARSET=cp437 make demo-telnet.
    export VELK_CHARSET="${VELK_CHARSET:-utf-8}"
    echo "The door will wait for its caller (Ctrl-C gives up). Connect from"
    echo "another terminal:"
    echo
    if [ "$VELK_CHARSET" = cp437 ]; then
        echo "    syncterm telnet://$listen"
    else
        echo "    telnet ${listen%:*} ${listen#*:}"
    fi
    echo
    echo "The caller gets the screen in $VELK_CHARSET (VELK_CHARSET=cp437 make demo-telnet"
    echo "for a BBS terminal such as SyncTERM). This terminal is the sysop's"
    echo "screen: ALT-C chats, ALT-Q (or ESC q) sends the caller back, F1-F10"
    echo "turn the status bar's pages."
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
# What the door tells the sysop on standard error (a port in use, a file it
# cannot open) is kept and shown last, where it stays on view.
"$demo/door/velk" 2>"$demo/velk.err" || status=$?

echo
echo "The door ended with exit code $status. EXITINFO.BBS as it came back:"
"$bbs" show "$demo/bbs/EXITINFO.BBS"
if [ -s "$demo/velk.err" ]; then
    echo
    echo "The door reported:"
    sed 's/^/    /' "$demo/velk.err"
fi
