#!/bin/sh
# From make install to the first door's greeting on a telnet caller's screen:
# the kit built already, then installed into a temporary prefix, the
# tutorial's door (examples/hello.cpp) compiled with pkg-config, a stand-in
# BBS made, the door started and a caller connected over telnet on 127.0.0.1.
#   bench/first_door.sh
set -e
T=$(mktemp -d /tmp/velk-first-XXXX)
cd "$(dirname "$0")/.."
start=$(date +%s.%N)
make -s install PREFIX=$T/kit >/dev/null
installed=$(date +%s.%N)
export PKG_CONFIG_PATH=$T/kit/lib/pkgconfig
c++ -std=c++20 examples/hello.cpp -o $T/hello $(pkg-config --cflags --libs velk-door) -Wl,-rpath,$(pkg-config --variable=libdir velk-door)
compiled=$(date +%s.%N)
printf 'Baud = 38400\nComPort = 1\n' > $T/caller.txt
$T/kit/bin/velk-bbs make $T/bbs $T/caller.txt >/dev/null
cd $T/bbs
RA=$T/bbs $T/hello --link telnet-listen:127.0.0.1:2399 --sysop-tty none $T/bbs/ > $T/door.out 2>&1 &
door=$!
/usr/bin/python3 - <<'PY'
import socket, time
end = time.time() + 30
while True:
    try:
        s = socket.create_connection(("127.0.0.1", 2399)); break
    except OSError:
        if time.time() > end: raise
        time.sleep(0.02)
got = b""
while b"Hello, Arthur Dent!" not in got:
    got += s.recv(4096)
PY
end=$(date +%s.%N)
echo "make install to the greeting: $(echo "$end - $start" | bc) s (make install $(echo "$installed - $start" | bc) s, compiling hello.cpp $(echo "$compiled - $installed" | bc) s, velk-bbs make, the door started and the caller greeted $(echo "$end - $compiled" | bc) s)"
kill $door 2>/dev/null || true
wait $door || true
rm -rf $T
