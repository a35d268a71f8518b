// Debian's Chromium, headless, for the gallery's test and its time-to-first-cards benchmark.
// Each launch starts from a fresh profile folder that playwright-core makes and removes.
import { chromium } from 'playwright-core';

export async function launchChromium(executablePath) {
  return chromium.launch({
    executablePath,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--allow-file-access-from-files'],
  });
}
