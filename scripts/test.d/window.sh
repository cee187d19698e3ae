# The window's tests: the page in headless Chromium (driven by playwright-core from npm,
# using Debian's chromium, no browser download) and the real program under Xvfb.
qv_ensure_packages chromium nodejs xvfb xauth xdotool
# Debian's nodejs comes without npm; other node builds bring their own.
command -v npm >/dev/null 2>&1 || qv_ensure_packages npm
if [ ! -d "$QV_ROOT/tests/web/node_modules/playwright-core" ]; then
  (cd "$QV_ROOT/tests/web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund >&2)
fi
