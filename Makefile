# Drives the CMake build in build/; the programs land in this directory,
# beside FreqFiles/.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Debian packages: what the build needs, and what the tests, the sanitizer
# and fuzzing runs and the benchmarks add.
BUILD_PACKAGES = cmake g++ make zlib1g-dev help2man groff-base
TEST_PACKAGES = libgtest-dev bedtools python3-biopython chromium snakemake
CHECK_PACKAGES = clang libclang-rt-14-dev
BENCH_PACKAGES = libbenchmark-dev time
FUZZERS = fasta freqfile motiflist freqmaker commandline matrices exports
FUZZ_SECONDS ?= 300
EXAMPLE = example-run/MET_up800_noorf.fa

.PHONY: all deps testdeps checkdeps benchdeps test sanitize fuzz example install bench clean

# Builds the programs; it installs nothing (`make deps` does).
all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Install the Debian packages a target needs, when some are missing.
define install_missing
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then apt-get update && apt-get install -y $$missing; \
	  else sudo apt-get update && sudo apt-get install -y $$missing; fi; \
	fi
endef

deps:
	$(call install_missing,$(BUILD_PACKAGES))
testdeps: deps
	$(call install_missing,$(TEST_PACKAGES))
checkdeps: testdeps
	$(call install_missing,$(CHECK_PACKAGES))
benchdeps: deps
	$(call install_missing,$(BENCH_PACKAGES))

test: testdeps
	$(MAKE) all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole test suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails the run.
sanitize: checkdeps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOKARU_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Replays every seed corpus, then fuzzes each reader for FUZZ_SECONDS; new
# inputs go to $(BUILD)-fuzz/corpus, a crashing one to $(BUILD)-fuzz/crash-*.
fuzz: checkdeps
	CXX=clang++ CC=clang cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DMOKARU_FUZZ=ON -DMOKARU_TESTS=OFF >/dev/null
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	@set -e; for f in $(FUZZERS); do \
	  mkdir -p $(BUILD)-fuzz/corpus/$$f; \
	  echo "fuzzing $$f for $(FUZZ_SECONDS) s"; \
	  $(BUILD)-fuzz/fuzz/$${f}_fuzz -runs=0 fuzz/corpus/$$f >/dev/null 2>&1 || \
	    { $(BUILD)-fuzz/fuzz/$${f}_fuzz -runs=0 fuzz/corpus/$$f; exit 1; }; \
	  $(BUILD)-fuzz/fuzz/$${f}_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(BUILD)-fuzz/ $(BUILD)-fuzz/corpus/$$f fuzz/corpus/$$f \
	    >$(BUILD)-fuzz/$$f.log 2>&1 || { tail -60 $(BUILD)-fuzz/$$f.log; exit 1; }; \
	  grep -E "stat::number_of_executed_units" $(BUILD)-fuzz/$$f.log || true; \
	done

# A standard analysis (medium plan, both strands) of the shipped yeast MET
# regulon with the shipped yeast background; reports in example-run/.
example: deps
	$(MAKE) all
	rm -rf example-run && mkdir -p example-run
	cp examples/MET_up800_noorf.fa $(EXAMPLE) && chmod u+w $(EXAMPLE)
	./mokarulauncher.out $(EXAMPLE) SC medium S
	@echo "Reports: $(EXAMPLE).mok (plain text) and $(EXAMPLE).html"
	@echo "Results page: $(EXAMPLE).summary.html"

# The commands, programs, backgrounds, matrices, example and manual pages
# under PREFIX (bin/, libexec/mokaru/, share/mokaru/, share/man/man1/).
install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

bench: benchdeps
	$(MAKE) all
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DMOKARU_BENCHMARKS=ON -DMOKARU_TESTS=OFF >/dev/null
	cmake --build $(BUILD)-bench -j $(JOBS)
	$(BUILD)-bench/bench/freqbench
	$(BUILD)-bench/bench/countbench
	$(BUILD)-bench/bench/embench
	ADVICE=$(CURDIR)/$(BUILD)-bench/bench/advicealone bash bench/runbench.sh

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-fuzz example-run *.out mokaru results .snakemake
