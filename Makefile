# make run: install dependencies, build, start the reader.
# make test: install dependencies, build, run every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench clean format

all: build

deps:
	./scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	GDK_BACKEND=x11 ./$(BUILD)/Quorvel/Quorvel

# Window tests need a display and a session bus; both are made for the run.
# The thread tests then run once more under ThreadSanitizer, and the fuzz
# targets of the readers of outside input run for a bounded time.
FUZZ_SECONDS ?= 120

test: build
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" \
	  dbus-run-session -- ctest --output-on-failure -j $(JOBS)
	./scripts/tsan-tests.sh
	./tests/fuzz/run.sh $(FUZZ_SECONDS) $(BUILD)-fuzz

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true

format:
	find platform core feeds controls mainwnd account media importer tests bench \
	  \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 -r clang-format -i

clean:
	rm -rf $(BUILD)
