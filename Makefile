# The two commands of the project: `make demo` and `make test`.
# Everything else here serves them.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# How long each fuzz target runs: make test gives each a minute, make fuzz five.
FUZZ_SECONDS ?= 60
FUZZ_CXX   := $(shell command -v clang++ 2>/dev/null || command -v clang++-14 2>/dev/null)
FUZZ_CC    := $(shell command -v clang 2>/dev/null || command -v clang-14 2>/dev/null)
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
GEN        := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

# Debian packages the test suite needs beyond a compiler and CMake.
TEST_PACKAGES := g++ cmake libgtest-dev libbenchmark-dev python3 python3-pyte tmux socat pkg-config libsqlite3-dev libcrypt-dev libpq-dev postgresql libboost-dev libssl-dev openssl chromium sqlite3
# Node.js and npm from Debian, unless a Node.js that brings its own npm is
# already installed (NodeSource's nodejs package conflicts with Debian's npm).
ifeq ($(shell command -v npm 2>/dev/null),)
TEST_PACKAGES += nodejs npm
endif

.PHONY: all build demo demo-telnet test test-normal test-asan test-fuzz fuzz deps bench install uninstall clean

all: build

$(BUILD)/build.ninja $(BUILD)/Makefile:
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: | $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

demo: deps-demo
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)
	sh tools/demo.sh $(BUILD) local

demo-telnet: deps-demo
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)
	sh tools/demo.sh $(BUILD) telnet

.PHONY: deps-demo
deps-demo:
	@command -v cmake >/dev/null && command -v c++ >/dev/null || \
	  { echo "make demo needs a C++ compiler and CMake: apt-get install g++ cmake"; exit 1; }

# Installs what the tests need when it is missing: with apt-get as root,
# otherwise it prints the one line to run.
deps:
	@missing=""; for p in $(TEST_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	  else \
	    echo "The tests need:$$missing"; \
	    echo "Run: sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

test: deps
	$(MAKE) test-normal
	$(MAKE) test-asan
	$(MAKE) test-fuzz

test-normal:
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(ASAN_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DVELK_SANITIZE=ON -DVELK_TESTS=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS on its corpus, under AddressSanitizer and
# UndefinedBehaviorSanitizer; skipped without clang (apt-get install clang-14
# libclang-rt-14-dev). The corpus in $(FUZZ_BUILD)/corpus grows from run to
# run; findings are kept in $(FUZZ_BUILD)/findings.
test-fuzz:
	@if [ -z "$(FUZZ_CXX)" ]; then echo "no clang++: the fuzz targets are not run"; else $(MAKE) fuzz-run; fi

fuzz:
	$(MAKE) test-fuzz FUZZ_SECONDS=300

.PHONY: fuzz-run
fuzz-run:
	CC=$(FUZZ_CC) CXX=$(FUZZ_CXX) cmake -S . -B $(FUZZ_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVELK_FUZZ=ON -DVELK_SANITIZE=ON -DVELK_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	rm -rf $(FUZZ_BUILD)/system
	$(FUZZ_BUILD)/tools/velk-bbs make $(FUZZ_BUILD)/system >/dev/null
	python3 fuzz/make_seeds.py $(FUZZ_BUILD)/system samples $(FUZZ_BUILD)/corpus
	sh fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench:
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Release -DVELK_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	for b in $(BUILD)/bench/bench_*; do $$b; done
	python3 bench/door_calls.py $(BUILD)

# make install PREFIX=/usr/local DESTDIR=/tmp/stage: the programs and the
# samples in PREFIX/lib/velk, links to the programs in PREFIX/bin.
PREFIX ?= /usr/local
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# make uninstall PREFIX=... DESTDIR=...: removes what make install put there,
# as the same build installs it again into a scratch folder. A sample the
# sysop changed (VELK.CTL above all) stays, and is named; so does a folder
# that still holds something.
uninstall:
	@test -f $(BUILD)/cmake_install.cmake || { echo "make uninstall needs the build that was installed ($(BUILD))"; exit 1; }
	@stage=$$(mktemp -d) && trap 'rm -rf "$$stage"' EXIT && \
	DESTDIR=$$stage cmake --install $(BUILD) --prefix $(PREFIX) >/dev/null && \
	root="$(DESTDIR)$(PREFIX)" && staged="$$stage$(PREFIX)" && \
	for rel in $$(cd "$$staged" && find . ! -type d | sort); do \
	  f="$$root/$${rel#./}"; \
	  if [ ! -e "$$f" ] && [ ! -L "$$f" ]; then continue; fi; \
	  if [ -f "samples/$$(basename "$$rel")" ] && ! cmp -s "$$f" "$$staged/$$rel"; then \
	    echo "kept $$f: changed since it was installed"; continue; \
	  fi; \
	  rm -f "$$f" && echo "removed $$f"; \
	done && \
	for rel in $$(cd "$$staged" && find . -mindepth 1 -type d | sort -r); do \
	  case "/$${rel#./}/" in *[/][vV]elk/*) rmdir "$$root/$${rel#./}" 2>/dev/null || true;; esac; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
