# Builds the codec library with coverage instrumentation and the address and
# undefined-behaviour sanitizers, then one libFuzzer binary per
# fuzz/*_fuzzer.cpp. Driven by fuzz/build.sh; the objects and binaries go to
# $(OUT), outside version control.
ROOT := $(abspath $(dir $(lastword $(MAKEFILE_LIST)))/..)
OUT ?= $(ROOT)/fuzz/build
CC := clang
CXX := clang++

SANITIZE := -fsanitize=address,undefined -fno-sanitize-recover=undefined
GENERATED := $(OUT)/generated
COMMON := -g -O1 -fno-omit-frame-pointer -Wall -Wextra $(SANITIZE) -I$(ROOT) -I$(GENERATED)
CXXFLAGS := -std=c++17 $(COMMON)
CFLAGS := $(COMMON)
LIBFLAGS := -fsanitize=fuzzer-no-link
# The coders compare range-coder arithmetic and model indices, never input
# bytes as such, so tracing their comparisons hands the fuzzer no useful
# values; it took three quarters of a decoder run. The command-line parser
# and the strings keep it: there the comparisons are with the input.
NO_CMP_TRACE := -fno-sanitize-coverage=trace-cmp
$(OUT)/obj/compress/%: LIBFLAGS += $(NO_CMP_TRACE)
$(OUT)/obj/buffer/%: LIBFLAGS += $(NO_CMP_TRACE)
# The script target's input bytes count by range, not by value, and its
# stream builder's loops made the tracing a tenth of a run.
$(OUT)/stream_script_fuzzer: CXXFLAGS += $(NO_CMP_TRACE)

LIB_SOURCES := $(filter-out $(ROOT)/tool/Main.cpp, \
  $(wildcard $(ROOT)/common/*.cpp $(ROOT)/compress/*.cpp $(ROOT)/compress/lz/*.cpp \
             $(ROOT)/buffer/*.cpp $(ROOT)/buffer/*.c $(ROOT)/tool/*.cpp))
LIB_OBJECTS := $(patsubst $(ROOT)/%,$(OUT)/obj/%.o,$(LIB_SOURCES))

TARGET_SOURCES := $(wildcard $(ROOT)/fuzz/*_fuzzer.cpp)
ALL_TARGETS := $(patsubst $(ROOT)/fuzz/%.cpp,%,$(TARGET_SOURCES))
TARGETS ?= $(ALL_TARGETS)

all: $(addprefix $(OUT)/,$(TARGETS))

# The version header CMake configures, made here from the same template and
# the version in project().
VERSION := $(shell sed -n 's/^project.brevar VERSION \([0-9.]*\).*/\1/p' $(ROOT)/CMakeLists.txt)
$(GENERATED)/tool/BrevarVersion.h: $(ROOT)/tool/BrevarVersion.h.in $(ROOT)/CMakeLists.txt
	@mkdir -p $(dir $@)
	sed 's/@PROJECT_VERSION@/$(VERSION)/' $< >$@
$(LIB_OBJECTS): | $(GENERATED)/tool/BrevarVersion.h

$(OUT)/obj/%.cpp.o: $(ROOT)/%.cpp
	@mkdir -p $(dir $@)
	$(CXX) $(CXXFLAGS) $(LIBFLAGS) -MMD -MP -c $< -o $@

$(OUT)/obj/%.c.o: $(ROOT)/%.c
	@mkdir -p $(dir $@)
	$(CC) $(CFLAGS) $(LIBFLAGS) -MMD -MP -c $< -o $@

$(OUT)/libbrevarfuzz.a: $(LIB_OBJECTS)
	@rm -f $@
	ar qc $@ $^

$(OUT)/%_fuzzer: $(ROOT)/fuzz/%_fuzzer.cpp $(OUT)/libbrevarfuzz.a
	$(CXX) $(CXXFLAGS) -fsanitize=fuzzer -MMD -MP -MF $@.d $< $(OUT)/libbrevarfuzz.a -o $@

-include $(LIB_OBJECTS:.o=.d) $(addsuffix .d,$(addprefix $(OUT)/,$(ALL_TARGETS)))

.PHONY: all
