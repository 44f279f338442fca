# Drives the CMake build in build/; the programs land in this directory,
# beside FreqFiles/.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Debian packages: what the build needs, and what the tests, the sanitizer
# and fuzzing runs and the benchmarks add.
BUILD_PACKAGES = cmake g++ make pkg-config zlib1g-dev libhts-dev help2man groff-base
TEST_PACKAGES = libgtest-dev bedtools python3-biopython chromium snakemake
CHECK_PACKAGES = clang libclang-rt-14-dev
BENCH_PACKAGES = libbenchmark-dev time
FUZZERS = fasta freqfile motiflist freqmaker commandline matrices exports scankernels peaks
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
# UndefinedBehaviorSanitizer; any report fails the run. Then the tests that
# run whole analyses (the finder's, the families' and the scanner's
# kernels inside programs) again under every other kernel set this
# processor has; the sets it lacks are named.
SANITIZE_AGAIN = ^(ExportedFiles|Families|KnownFactors|KnownMotifs|Dyads|AdviserRun|FinderRun|LauncherAnalysis|Significance|MotifScan)\.
SANITIZERS = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
sanitize: checkdeps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOKARU_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && $(SANITIZERS) ctest --output-on-failure -j $(JOBS)
	@$(BUILD)-asan/kernelsets | sed 's/^/kernel sets of the /; s/, not \([a-z0-9]*\)/, \1 not run (the processor lacks it)/g'
	@set -e; for set in $$($(BUILD)-asan/kernelsets --others); do \
	  echo "the whole-analysis tests again with the $$set kernels"; \
	  cd $(BUILD)-asan && MOKARU_KERNELS=$$set $(SANITIZERS) ctest --output-on-failure -j $(JOBS) \
	    -R '$(SANITIZE_AGAIN)' | tail -4; cd - >/dev/null; \
	done

# Replays every seed corpus (and the crashes found so far, kept there) under
# every kernel set the processor has, then fuzzes each harness for
# FUZZ_SECONDS, JOBS at once: the exports (a whole analysis an input, the
# slowest to reach deep faults) twice as long, and again under each other
# kernel set; the scanner's kernels harness runs every set itself. New
# inputs go to $(BUILD)-fuzz/corpus, a crashing one to $(BUILD)-fuzz/crash-*.
FUZZ_KERNELED = exports
fuzz: checkdeps
	CXX=clang++ CC=clang cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DMOKARU_FUZZ=ON -DMOKARU_TESTS=OFF >/dev/null
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	@$(BUILD)-fuzz/kernelsets | sed 's/^/kernel sets of the /; s/, not \([a-z0-9]*\)/, \1 not fuzzed (the processor lacks it)/g'
	@set -e; for f in $(FUZZERS); do \
	  mkdir -p $(BUILD)-fuzz/corpus/$$f; \
	  for set in $$($(BUILD)-fuzz/kernelsets --sets); do \
	    MOKARU_KERNELS=$$set $(BUILD)-fuzz/fuzz/$${f}_fuzz -runs=0 fuzz/corpus/$$f >/dev/null 2>&1 || \
	      { echo "the $$f corpus fails with the $$set kernels"; \
	        MOKARU_KERNELS=$$set $(BUILD)-fuzz/fuzz/$${f}_fuzz -runs=0 fuzz/corpus/$$f; exit 1; }; \
	  done; \
	done
	@set -e; widest=$$($(BUILD)-fuzz/kernelsets --widest); widest=$${widest:-default}; \
	{ for f in $(FUZZERS); do \
	    case " $(FUZZ_KERNELED) " in \
	      *" $$f "*) echo "$$f $$widest $$((2 * $(FUZZ_SECONDS)))"; \
	        for set in $$($(BUILD)-fuzz/kernelsets --others); do echo "$$f $$set $(FUZZ_SECONDS)"; done;; \
	      *) echo "$$f $$widest $(FUZZ_SECONDS)";; \
	    esac; \
	  done; } | xargs -P $(JOBS) -L 1 sh -c 'f=$$0; set=$$1; t=$$2; log=$(BUILD)-fuzz/$$f.$$set.log; \
	    MOKARU_KERNELS=$$set $(BUILD)-fuzz/fuzz/$${f}_fuzz -max_total_time=$$t -print_final_stats=1 \
	      -artifact_prefix=$(BUILD)-fuzz/ $(BUILD)-fuzz/corpus/$$f fuzz/corpus/$$f >$$log 2>&1 || \
	      { tail -60 $$log; exit 255; }; \
	    echo "fuzzed $$f with the $$set kernels for $$t s:" \
	      $$(grep -E "stat::number_of_executed_units" $$log | tr -s " ")'

# A standard analysis (medium plan, both strands) of the shipped yeast MET
# regulon with the shipped yeast background; reports in example-run/.
example: deps
	$(MAKE) all
	rm -rf example-run && mkdir -p example-run
	cp examples/MET_up800_noorf.fa $(EXAMPLE) && chmod u+w $(EXAMPLE)
	./mokaru $(EXAMPLE) SC medium S
	@echo "Reports: $(EXAMPLE).mok (plain text) and $(EXAMPLE).html"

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
