# Thin wrapper around CMake: installs what the build needs, then configures,
# builds and runs. Two build trees: an optimised one for running and
# benchmarks, and a sanitizer one (ASan + UBSan) for the tests.

# The demo pipeline; `make run PIPELINE='...'` starts another. Its text is
# only ever read with $(value ...), so it reaches vurn as typed, `$` and all.
PIPELINE ?= ls -l /usr/bin | grep -v total | sort -k5 -n | tail -40 | awk '{print $5, $9}'
PACKAGES := g++ cmake pkg-config libncurses-dev libicu-dev libgtest-dev libbenchmark-dev libvterm-dev zsh fish
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WERROR := $(if $(CI),ON,OFF)
RELEASE_DIR := build/release
TEST_DIR := build/asan
TSAN_DIR := build/tsan

# Which test programs and tests the ThreadSanitizer tree builds and runs.
TSAN_TESTS := vurn_platform_tests vurn_interaction_tests vurn_app_tests
TSAN_TEST_PATTERN := ^(Bytes|Files|SaveExport|Search|SearchScan|TextMatch|KeyFlow|WorkPool|Prefault|MatchList)\.

.PHONY: all deps build build-test run test bench install uninstall package clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  elif command -v sudo >/dev/null 2>&1; then \
	    sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "vurn needs these packages; please install them:$$missing"; exit 1; \
	  fi; \
	fi

$(RELEASE_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DVURN_WERROR=$(WERROR)

$(TEST_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DVURN_SANITIZE=ON -DVURN_TESTS=ON -DVURN_WERROR=$(WERROR)

# The unit tests of the layers with worker threads, under ThreadSanitizer.
$(TSAN_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DVURN_TSAN=ON -DVURN_TESTS=ON -DVURN_E2E=OFF -DVURN_WERROR=$(WERROR)

build: deps $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target vurn

build-test: deps $(TEST_DIR)/CMakeCache.txt $(TSAN_DIR)/CMakeCache.txt
	cmake --build $(TEST_DIR) -j $(JOBS)
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TESTS)

run: build
	$(RELEASE_DIR)/src/main/vurn '$(subst ','\'',$(value PIPELINE))'

test: build-test
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300
	cd $(TSAN_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300 -R '$(TSAN_TEST_PATTERN)'

BENCH_DIR := build/bench
PREFIX ?= /usr/local

bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DVURN_BENCH=ON -DVURN_WERROR=$(WERROR) >/dev/null
	cmake --build $(BENCH_DIR) -j $(JOBS)
	bench/run_bench.sh $(BENCH_DIR)

install: build
	cmake --install $(RELEASE_DIR) --prefix "$(PREFIX)"

uninstall:
	@test -f $(RELEASE_DIR)/install_manifest.txt || { echo "nothing installed from $(RELEASE_DIR)"; exit 1; }
	sed 's|^|$(DESTDIR)|' $(RELEASE_DIR)/install_manifest.txt | xargs -d '\n' rm -f --

package: build
	cd $(RELEASE_DIR) && cpack -G DEB

clean:
	rm -rf build
