// Times --html pages in headless Chromium: for each page named, the time
// from opening it to its first drawing (the median of five openings, each
// in a new tab, the page's own decode and draw time beside it), and the
// redrawing after each of ten zoom steps, the wheel's and the keys', and
// the time from pressing space on the whole view to its first sound.
// Prints the figures and exits 1 when a page takes over 2 s to open, a
// redrawing over 100 ms or the first sound over 200 ms.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

(async function main() {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required', '--user-data-dir=' + fs.mkdtempSync(path.join(os.tmpdir(), 'html-bench-'))];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM, headless: true, args: args,
    defaultViewport: { width: 1400, height: 800 } });
  let status = 0;
  for (const file of process.argv.slice(2)) {
    const opens = [];
    let page = null, timings = null;
    for (let i = 0; i < 5; i++) {
      if (page) await page.close();
      page = await browser.newPage();
      const began = Date.now();
      await page.goto('file://' + path.resolve(file), { waitUntil: 'load' });
      await page.waitForSelector('body[data-ready="1"]', { timeout: 60000 });
      await page.evaluate(function () { return new Promise(function (r) { requestAnimationFrame(function () { r(); }); }); });
      opens.push(Date.now() - began);
      timings = await page.evaluate(function () { return window.mqPage.state.timings; });
    }
    opens.sort(function (a, b) { return a - b; });
    const open = opens[2];
    const redraws = [];
    const box = await page.evaluate(function () {
      const r = document.getElementById('overlay').getBoundingClientRect();
      return { x: r.left + r.width * 0.4, y: r.top + r.height * 0.7 };
    });
    await page.mouse.move(box.x, box.y);
    for (let i = 0; i < 5; i++) {
      await page.mouse.wheel({ deltaY: -400 });
      redraws.push(await page.evaluate(function () { return window.mqPage.state.timings.lastDraw; }));
    }
    for (const key of ['+', '+', ']', '-', '0']) {
      await page.keyboard.press(key);
      redraws.push(await page.evaluate(function () { return window.mqPage.state.timings.lastDraw; }));
    }
    await page.keyboard.press(' ');
    await new Promise(function (r) { setTimeout(r, 400); });
    const sound = await page.evaluate(function () { return window.mqPage.state.timings.firstSound; });
    await page.keyboard.press(' ');
    const form = await page.evaluate(function () {
      const S = window.mqPage.state;
      return S.data.form + (S.pyramid ? ' of ' + S.pyramid.length + ' levels, finest ' +
        S.pyramid[S.pyramid.length - 1].per + ' records per column' : '') +
        (S.underlay ? '; underlay finest ' + S.underlay.levels[S.underlay.levels.length - 1].per + ' records per column' : '') +
        (S.source ? '; the sound held at ' + S.source.rate + ' Hz' : S.sourceNote ? '; the sound left out' : '');
    });
    const worst = Math.max.apply(null, redraws);
    console.log(path.basename(file) + ' (' + form + '): opened and drawn in ' + open + ' ms (of five: ' + opens.join(', ') +
      '; decoding ' + timings.decode.toFixed(0) + ' ms, to the first drawing ' + timings.firstDraw.toFixed(0) +
      ' ms); zoom redrawings ' + redraws.map(function (t) { return t.toFixed(0); }).join(', ') + ' ms; first sound ' +
      (sound === undefined ? 'none' : sound.toFixed(0) + ' ms') + ' after space on the whole view');
    if (open > 2000) { console.log('  over 2 s to open'); status = 1; }
    if (worst > 100) { console.log('  a redrawing over 100 ms'); status = 1; }
    if (!(sound <= 200)) { console.log('  no sound within 200 ms of space'); status = 1; }
    await page.close();
  }
  await browser.close();
  process.exit(status);
})();
