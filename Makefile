# Quillet and the Portico door kit.
#   make          build Quillet (build/quillet) and the kit (build/libportico.a)
#   make demo     build Quillet and start it in local mode on a sample message
#   make demo-caller  the same with a caller: Quillet waits for telnet on 127.0.0.1:2323
#                 (DEMO_PORT=...)
#   make install  install Quillet, the kit, its CMake and pkg-config files and the manual
#                 (PREFIX=/usr/local, DESTDIR for a staged installation)
#   make test     install what is missing, build, run every test (plain, then sanitized)
#   make fuzz     build the libFuzzer targets with clang and run each for a while
#   make format   lay out the sources as .clang-format says (make format-check: only look)

JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
BUILD      ?= build
BUILD_SAN  ?= build-sanitize
BUILD_FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 60
PREFIX     ?= /usr/local

# Debian packages Quillet needs to build and run, and those only the tests, the
# benchmarks and the fuzzing need.
BUILD_PACKAGES = cmake make g++ pkg-config libtelnet-dev libhunspell-dev hunspell-en-us
TEST_PACKAGES  = googletest libgtest-dev libgmock-dev libbenchmark-dev python3 python3-pyte python3-pytest \
                 tmux inetutils-telnet clang libclang-rt-dev groff-base man-db strace clang-format
# The C++ sources clang-format lays out (the fuzz corpora are data).
FORMAT_FILES = $(shell find kit app pc tests bench fuzz examples \( -name '*.cpp' -o -name '*.h' \) \
                 -not -path 'fuzz/corpus/*' | sort)
.PHONY: all deps deps-test build build-kit test test-plain test-sanitize demo demo-caller install \
        fuzz bench format format-check clean

all: build-kit

# Installs those of the Debian packages $(1) that are missing (as root; as another user it
# names them and stops).
define install-missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" != 0 ]; then \
	    echo "These Debian packages are missing; install them (as root) and run make again:$$missing"; exit 1; \
	  fi; \
	  echo "Installing:$$missing"; \
	  export DEBIAN_FRONTEND=noninteractive; \
	  apt-get update -qq && apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install-missing,$(BUILD_PACKAGES))

deps-test:
	$(call install-missing,$(BUILD_PACKAGES) $(TEST_PACKAGES))

# Quillet and the kit alone: what a sysop needs.
build-kit: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS) --target portico quillet

build: deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPORTICO_TESTS=ON -DPORTICO_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

test-sanitize: deps-test
	cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=Debug -DPORTICO_SANITIZE=ON -DPORTICO_TESTS=ON
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

test: format-check test-plain test-sanitize

demo: build-kit
	@sh app/demo.sh $(BUILD)/quillet

DEMO_PORT ?= 2323
demo-caller: build-kit
	@sh app/demo.sh $(BUILD)/quillet $(DEMO_PORT)

install: build-kit
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# The comparison benchmark puts nano beside Quillet; it is installed here when missing.
bench: build
	@if ! command -v nano >/dev/null 2>&1; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing: nano (the peer in the comparison benchmark)"; \
	    export DEBIAN_FRONTEND=noninteractive; \
	    apt-get update -qq && apt-get install -y -qq --no-install-recommends nano; \
	  else \
	    echo "nano is missing, so the comparison benchmark runs without it; install it (as root: apt-get install nano) and run make bench again."; \
	  fi; \
	fi
	@status=0; for b in $(BUILD)/bench/*; do \
	  if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || status=1; fi; \
	done; exit $$status

fuzz: deps-test
	CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPORTICO_FUZZ=ON
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	@for f in $(BUILD_FUZZ)/fuzz_*; do \
	  n=$$(basename $$f); mkdir -p fuzz/corpus/$$n; \
	  $$f -max_total_time=$(FUZZ_SECONDS) fuzz/corpus/$$n || exit 1; \
	done

format:
	$(call install-missing,clang-format)
	clang-format -i $(FORMAT_FILES)

format-check:
	$(call install-missing,clang-format)
	@clang-format --dry-run -Werror $(FORMAT_FILES) || \
	  { echo "Some sources are not laid out as .clang-format says: run make format (a table laid out by hand goes between // clang-format off and // clang-format on)."; exit 1; }

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ)
