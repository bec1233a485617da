# Shortcuts; the scripts do the work.
.PHONY: build run test sanitize tsan bench screenshots format clean
build:
	bash scripts/build.sh
run:
	bash scripts/run.sh
test:
	bash scripts/test.sh
tsan:
	bash scripts/tsan.sh
sanitize:
	bash scripts/sanitize.sh
bench:
	bash scripts/bench.sh
screenshots:
	bash scripts/screenshots.sh
format:
	bash scripts/format.sh
clean:
	rm -rf build build-asan
