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

# make test runs its stages one after the other and prints the time of each:
# the plain build; the headless suites with the address and undefined-
# behaviour sanitizers; the thread tests of the headless suites and the
# download engines with ThreadSanitizer; the fuzz targets of the readers of outside input, side
# by side on the cores there are, FUZZ_SECONDS each; then every test program under ctest, whose
# summary closes the run. Each window suite makes its own display and session bus
# (scripts/test-display.sh), so ctest runs them side by side.
FUZZ_SECONDS ?= 30
STAGE = ./scripts/stage.sh

test:
	@$(STAGE) "dependencies" ./scripts/install-deps.sh
	@$(STAGE) "plain build" \
	  sh -c '$(MAKE) --no-print-directory configure && cmake --build $(BUILD) -j $(JOBS)'
	@$(STAGE) "sanitizers: address, undefined behaviour" \
	  env JOBS=$(JOBS) QV_PLAIN_BUILD=$(abspath $(BUILD)) QV_SANITIZE_BUILD=$(abspath $(BUILD))-asan \
	  ./scripts/sanitize.sh address
	@$(STAGE) "sanitizers: thread" \
	  env JOBS=$(JOBS) QV_PLAIN_BUILD=$(abspath $(BUILD)) QV_SANITIZE_BUILD=$(abspath $(BUILD))-tsan \
	  ./scripts/sanitize.sh thread
	@$(STAGE) "fuzz targets" env JOBS=$(JOBS) ./tests/fuzz/run.sh $(FUZZ_SECONDS) $(BUILD)-fuzz
	@$(STAGE) "test programs" sh -c 'cd $(BUILD) && ctest --output-on-failure -j $(JOBS)'

bench: build
	./$(BUILD)/bench/bench_datastore
	./$(BUILD)/bench/bench_blogtree
	./$(BUILD)/bench/bench_import
	python3 bench/gen_feed_corpus.py $(BUILD)/bench/corpus
	./$(BUILD)/bench/bench_parse $(BUILD)/bench/corpus
	bench/refresh_passes.sh $(BUILD)
	GDK_BACKEND=x11 xvfb-run -a -s "-screen 0 1280x1024x24" ./$(BUILD)/bench/bench_lists
	-GDK_BACKEND=x11 xvfb-run -a -s "-screen 0 1280x1024x24" ./$(BUILD)/bench/bench_itemlist
	./$(BUILD)/bench/bench_download
	./$(BUILD)/bench/bench_sanitizer
	./$(BUILD)/bench/bench_entities
	xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
	  ./$(BUILD)/bench/bench_refreshwindow $(BUILD)/Quorvel
	GDK_BACKEND=x11 xvfb-run -a -s "-screen 0 1280x1024x24" \
	  dbus-run-session -- ./$(BUILD)/bench/bench_readingview
	xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
	  ./$(BUILD)/bench/bench_startup $(BUILD)/Quorvel
	xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
	  ./$(BUILD)/bench/bench_reading $(BUILD)/Quorvel

format:
	find platform core feeds controls mainwnd account media importer tests bench \
	  \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 -r clang-format -i

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(BUILD)-fuzz
