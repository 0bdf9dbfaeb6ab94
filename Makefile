# make run   installs what is missing, builds the tool alone (no test) and starts it from the
#            repository root
# make test  installs what is missing, builds and runs every test (GUI tests under Xvfb)
# make sanitize  builds apart under ThreadSanitizer, then Address+UndefinedBehaviorSanitizer, and
#                runs the tests under each; any report fails it (not part of CI: it is slow)
BUILD ?= build
JOBS  ?= $(shell nproc)
# Areas run under the sanitizers (CTest labels, a regular expression); all of them by default.
SANITIZE_LABELS ?= .
# Sequences of the link's fuzz test under Address+UndefinedBehaviorSanitizer (60 in make test).
SANITIZE_FUZZ_SEQUENCES ?= 1500
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache,)
SUPP := $(CURDIR)/tests/support

.PHONY: all deps build run test images bench clean sanitize sanitize-thread sanitize-address

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target axion-qx
	./$(BUILD)/app/axion-qx

test: build
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && xvfb-run -a -s "-screen 0 1600x1200x24" "$$b"; done; true

sanitize: sanitize-thread sanitize-address

sanitize-thread: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER) \
	  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS="suppressions=$(SUPP)/tsan.supp halt_on_error=1 second_deadlock_stack=1" \
	  xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure -j $(JOBS) -L '$(SANITIZE_LABELS)' $(CTEST_ARGS)

# Full stacks for every allocation (fast_unwind_on_malloc=0): the leaks Tk leaves in the libraries
# it loads are known by Tk's frames further up, so the suppressions name Tcl and Tk only.
sanitize-address: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER) \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build build-asan -j $(JOBS)
	cd build-asan && AXION_LINK_FUZZ_SEQUENCES=$(SANITIZE_FUZZ_SEQUENCES) \
	  ASAN_OPTIONS="detect_leaks=1 strict_init_order=1 fast_unwind_on_malloc=0" \
	  LSAN_OPTIONS="suppressions=$(SUPP)/lsan.supp print_suppressions=0" UBSAN_OPTIONS="print_stacktrace=1" \
	  xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure -j $(JOBS) -L '$(SANITIZE_LABELS)' $(CTEST_ARGS)

images:
	tclsh scripts/draw-images.tcl

clean:
	rm -rf $(BUILD) build-tsan build-asan
