# make run   installs what is missing, builds and starts the tool from the repository root
# make test  installs what is missing, builds and runs every test (GUI tests under Xvfb)
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all deps build run test images bench clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/app/axion-qx

test: build
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && xvfb-run -a -s "-screen 0 1600x1200x24" "$$b"; done; true

images:
	tclsh scripts/draw-images.tcl

clean:
	rm -rf $(BUILD)
