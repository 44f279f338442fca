# Drives the CMake build in build/; the programs land in this directory,
# beside FreqFiles/.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES = cmake g++ make libgtest-dev libbenchmark-dev zlib1g-dev
EXAMPLE = example-run/MET_up800_noorf.fa

.PHONY: all deps test example bench clean

all: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Installs the Debian packages the build needs, when some are missing.
deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then apt-get update && apt-get install -y $$missing; \
	  else sudo apt-get update && sudo apt-get install -y $$missing; fi; \
	fi

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# A standard analysis (medium plan, both strands) of the shipped yeast MET
# regulon with the shipped yeast background; reports in example-run/.
example: all
	rm -rf example-run && mkdir -p example-run
	cp examples/MET_up800_noorf.fa $(EXAMPLE) && chmod u+w $(EXAMPLE)
	./mokarulauncher.out $(EXAMPLE) SC medium S
	@echo "Reports: $(EXAMPLE).mok (plain text) and $(EXAMPLE).html"

bench: all
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DMOKARU_BENCHMARKS=ON -DMOKARU_TESTS=OFF >/dev/null
	cmake --build $(BUILD)-bench -j $(JOBS)
	$(BUILD)-bench/bench/freqbench
	bash bench/runbench.sh

clean:
	rm -rf $(BUILD) $(BUILD)-bench example-run *.out
