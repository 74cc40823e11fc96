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
# The thread tests run once more under ThreadSanitizer and the fuzz targets
# of the readers of outside input for a bounded time; then every test program
# under ctest, whose summary closes the run.
FUZZ_SECONDS ?= 120

test: build
	./scripts/sanitize.sh
	./tests/fuzz/run.sh $(FUZZ_SECONDS) $(BUILD)-fuzz
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" \
	  dbus-run-session -- ctest --output-on-failure -j $(JOBS)

bench: build
	./$(BUILD)/bench/bench_datastore
	python3 bench/gen_feed_corpus.py $(BUILD)/bench/corpus
	./$(BUILD)/bench/bench_parse $(BUILD)/bench/corpus
	./$(BUILD)/bench/bench_refresh
	GDK_BACKEND=x11 xvfb-run -a -s "-screen 0 1280x1024x24" ./$(BUILD)/bench/bench_lists
	./$(BUILD)/bench/bench_download
	xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
	  ./$(BUILD)/bench/bench_startup $(BUILD)/Quorvel

format:
	find platform core feeds controls mainwnd account media importer tests bench \
	  \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 -r clang-format -i

clean:
	rm -rf $(BUILD)
