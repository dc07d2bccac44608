# A thin front to the CMake build for testing frameworks (OpenBench and the
# like) whose clients build an engine with "make EXE=NAME [CXX=...]" in its
# source folder and then run "NAME bench": a Release build of the engine
# alone, copied to NAME here. CMake remains the build; see README.md.
EXE ?= tulvaren
JOBS ?= 4
CMAKE ?= cmake
# One build directory for each compiler, so that another CXX never meets a
# cache made with the first.
BUILD_DIR ?= build-make-$(notdir $(CXX))

.PHONY: all clean

all:
	$(CMAKE) -S . -B '$(BUILD_DIR)' -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER='$(CXX)' \
	  -DBUILD_TESTING=OFF -DTULVAREN_BENCH=OFF
	$(CMAKE) --build '$(BUILD_DIR)' --target tulvaren --parallel $(JOBS)
	cp '$(BUILD_DIR)/tulvaren' '$(EXE)'

clean:
	rm -rf '$(BUILD_DIR)'
