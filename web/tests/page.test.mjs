// The page of the calculator in Debian's headless Chromium: the window as the stored
// layout gives it, its keys and its error box, and its clicks byte for byte against
// the native build's waterlevel-calc (--batch) and the example clicks of the core.
//
// Environment: WATERLEVEL_CALC (the native program), WATERLEVEL_PAGE (the page's
// file), WATERLEVEL_LAYOUT (the .ui), WATERLEVEL_CLICK_TABLE (the example clicks as
// JSON lines), WATERLEVEL_WEB_SHOTS (where the screenshots go).

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};
const calc = env('WATERLEVEL_CALC');
const pageUrl = pathToFileURL(env('WATERLEVEL_PAGE')).href;
const shots = env('WATERLEVEL_WEB_SHOTS');
const clickTable = readFileSync(env('WATERLEVEL_CLICK_TABLE'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
const layout = readFileSync(env('WATERLEVEL_LAYOUT'), 'utf8');
const unknown = 'неизвестно';
const deadline = { timeout: 20000 };
const dist = dirname(fileURLToPath(pageUrl));
const root = fileURLToPath(new URL('../..', import.meta.url));

// A copy of the page's files in a new folder, the page under the given name; without
// the core's script when `core` is false. Returns the folder.
const copyPage = (name, core = true) => {
  const dir = mkdtempSync(`${tmpdir()}/waterlevel-page-`);
  copyFileSync(`${dist}/waterlevel.html`, `${dir}/${name}`);
  cpSync(`${dist}/icons`, `${dir}/icons`, { recursive: true });
  if (core) copyFileSync(`${dist}/waterlevel-core.js`, `${dir}/waterlevel-core.js`);
  return dir;
};

// The controls of the stored layout with their geometry, in creation order.
const storedControls = [...layout.matchAll(
  /<widget class="(\w+)" name="(\w+)">\s*<property name="geometry">\s*<rect>\s*<x>(\d+)<\/x>\s*<y>(\d+)<\/y>\s*<width>(\d+)<\/width>\s*<height>(\d+)<\/height>/g,
)].map(([, kind, name, x, y, width, height]) => ({ kind, name, x: +x, y: +y, width: +width, height: +height }));

// The native program's answers to clicks, one {label10, label12, error} each.
const oracle = (clicks, decimal, thousand, options = []) => {
  const input = clicks.map((texts) => `${JSON.stringify(texts)}\n`).join('');
  const run = spawnSync(calc, ['--decimal-separator', decimal, '--thousand-separator', thousand, '--batch', ...options],
    { input, maxBuffer: 1 << 28 });
  assert.equal(run.status, 0, `waterlevel-calc --batch: ${run.stderr}`);
  const lines = run.stdout.toString('utf8').split('\n').slice(0, -1);
  assert.equal(lines.length, clicks.length);
  return lines.map((line) => JSON.parse(line));
};

// The separators that each browser locale gives the page, and the clicks' texts in it.
const locales = [
  { locale: 'en-US', decimal: '.', thousand: ',' },
  { locale: 'de-DE', decimal: ',', thousand: '.' },
  // Its group separator is a no-break space, not ASCII: the default "," stays.
  { locale: 'ru-RU', decimal: ',', thousand: ',' },
  // Neither separator is ASCII ("٫" and "٬"): both defaults stay.
  { locale: 'fa-IR', decimal: '.', thousand: ',' },
];

let browser;
const whichChromium = () => execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'],
  { encoding: 'utf8' }).trim();

before(async () => {
  mkdirSync(shots, { recursive: true });
  browser = await puppeteer.launch({
    executablePath: whichChromium(),
    headless: true,
    // Chromium's sandbox refuses to start as root.
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
  });
});
after(async () => { if (browser) await browser.close(); });

// A fresh page in its own browser context with the given locale and viewport.
const storedViewport = { width: 641, height: 254 };
// In the browser's own profile when `profile` is true (an app installs only there).
const openPage = async (locale, url = pageUrl, viewport = storedViewport, profile = false) => {
  const context = profile ? browser.defaultBrowserContext() : await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  // Offline: the page asks for nothing but its own files (beside it) and the module
  // inside the core's script.
  const own = new URL('.', url).href;
  page.on('request', (request) => {
    const asked = request.url();
    if (!asked.startsWith(own) && !asked.startsWith('data:application/octet-stream;base64,')) {
      errors.push(`requested ${asked.slice(0, 200)}`);
    }
  });
  page.on('response', (response) => {
    if (response.status() >= 400) errors.push(`${response.status()} for ${response.url()}`);
  });
  const cdp = await page.createCDPSession();
  await cdp.send('Emulation.setLocaleOverride', { locale });
  await page.setViewport(viewport);
  await page.goto(url);
  page.errors = errors;
  page.cdp = cdp;
  const closePage = page.close.bind(page);
  page.close = async () => (profile ? closePage() : context.close());
  return page;
};

// Runs `body` on a fresh page, which must show no script error and ask for nothing
// beyond its own files.
const withPage = async (locale, body, url, viewport) => {
  const page = await openPage(locale, url, viewport);
  try {
    await body(page);
    assert.deepEqual(page.errors, [], 'no script error in the page');
  } finally {
    await page.close();
  }
};

const state = (page) => page.evaluate(() => {
  const box = document.getElementById('ErrorBox');
  return {
    label10: document.getElementById('Label10').textContent,
    label12: document.getElementById('Label12').textContent,
    box: box.open ? document.getElementById('ErrorBoxText').textContent : null,
    focus: document.activeElement ? document.activeElement.id : null,
  };
});
const selection = (page, id) => page.$eval(`#${id}`, (e) => [e.selectionStart, e.selectionEnd, e.value.length]);
const focused = (page) => page.evaluate(() => document.activeElement.id);
const press = async (page, key, modifier) => {
  if (modifier) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  if (modifier) await page.keyboard.up(modifier);
};
const waitForState = async (page, expected) => {
  try {
    await page.waitForFunction((want) => {
      const box = document.getElementById('ErrorBox');
      return document.getElementById('Label10').textContent === want.label10
        && document.getElementById('Label12').textContent === want.label12
        && (box.open ? document.getElementById('ErrorBoxText').textContent : null) === want.box;
    }, deadline, expected);
  } catch (error) {
    assert.deepEqual(await state(page), expected, 'the page did not come to the expected state');
    throw error;
  }
};
const boxText = (message) => `${message !== '' && !message.endsWith('.') ? message + '.' : message}\n\n`
  + 'Press OK to ignore and risk data corruption.\nPress Cancel to kill the program.';

// The clicks run in the page itself: the texts put into the edit boxes, the button
// clicked, the labels and the error box read, and the box answered with OK. Returns
// what the page showed after each click, and the milliseconds all took.
const clickInPage = (page, clicks) => page.evaluate((clicks) => {
  const edits = ['Edit1', 'Edit2', 'Edit3', 'Edit4'].map((id) => document.getElementById(id));
  const button = document.getElementById('Button1');
  const box = document.getElementById('ErrorBox');
  const answers = [];
  const start = performance.now();
  for (const texts of clicks) {
    texts.forEach((text, i) => { edits[i].value = text; });
    button.click();
    const answer = {
      label10: document.getElementById('Label10').textContent,
      label12: document.getElementById('Label12').textContent,
      box: box.open ? document.getElementById('ErrorBoxText').textContent : null,
    };
    if (box.open) document.getElementById('ErrorBoxOK').click();
    answers.push(answer);
  }
  return { answers, ms: performance.now() - start };
}, clicks);

// What the page shows after each click, from the native answers: a label the click
// leaves unchanged keeps its text.
const expectedStates = (answers) => {
  let label10 = unknown;
  let label12 = unknown;
  return answers.map((a) => {
    if (a.label10 !== null) label10 = a.label10;
    if (a.label12 !== null) label12 = a.label12;
    return { label10, label12, box: a.error === null ? null : boxText(a.error) };
  });
};

// A first click as a person makes it, once the page has loaded: its answer shows that
// the core is running. Returns the milliseconds from the start of the load to it.
const firstClick = async (page) => {
  await page.click('#Button1');
  await page.waitForSelector('#ErrorBox[open]', deadline);
  await page.click('#ErrorBoxOK');
  return page.evaluate(() => performance.getEntriesByName('waterlevel first answer')[0].startTime);
};

// Generated clicks: levels, rises, hours and thresholds from texts that reach the
// conversions' and the calculation's edges, in the locale's own separators.
const generatedClicks = (count, decimal, thousand, seed) => {
  let s = seed >>> 0;
  const next = () => { s = (Math.imul(s, 1664525) + 1013904223) >>> 0; return s; };
  const pick = (list) => list[next() % list.length];
  const digits = (n) => Array.from({ length: n }, () => String(next() % 10)).join('');
  const d = decimal;
  const t = thousand;
  const level = () => pick([
    () => digits(1 + next() % 3),
    () => `${digits(1 + next() % 4)}${d}${digits(1 + next() % 6)}`,
    () => `-${digits(1)}${d}${digits(3)}`,
    () => `${digits(1)}${d}${digits(2)}5`,
    () => `${digits(1)}${d}${digits(17)}`,
    () => `${digits(1)}${d}${digits(2)}e${pick(['', '-', '+'])}${next() % 330}`,
    () => `1${t}${digits(3)}${d}${digits(2)}`,
    () => `${digits(1)}E${pick(['307', '308', '309', '-308', '-320', '-324', '-400', '400', '4932', '4933'])}`,
    () => pick(['Inf', '-Inf', 'NaN', 'nan', '+inf', 'x', '', ' ', ` 1${d}5 `, '1e', `${d}5`, `5${d}`, '0', '-0',
      '1,005', '2.675', '0,125', '1.5', '$10', '1e400', '2,2250738585072014e-308', '1.7976931348623157e308',
      '1<b>x</b>', '"1"', 'uno', '٣']),
  ])();
  const rise = () => pick([
    () => String(next() % 201 - 100),
    () => String(next() % 20),
    () => pick(['0', '-100', '-200', '100', '1000', '2147483647', '-2147483648', '2147483648', '$7F', '0x10',
      ' 5', '1,5', '1.5', '', 'ten', '+3', '-0']),
  ])();
  const hours = () => pick([
    () => String(next() % 50),
    () => String(next() % 5000),
    () => pick(['0', '-1', '-3', '2147483647', '1000000', '$FF', '&17', '%101', ' 7', '7 ', '', '1,5', '1e3',
      '2147483648', '99999999999']),
  ])();
  return Array.from({ length: count }, () => [level(), rise(), hours(), level()]);
};

// The page's folder over http on 127.0.0.1, as a static host serves it.
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png' };
const serve = async (dir, port = 0) => {
  const requests = [];
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://host').pathname));
    requests.push(path);
    let body;
    try {
      body = readFileSync(join(dir, path));
    } catch {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[extname(path)] || 'application/octet-stream',
      'Cache-Control': 'no-cache' });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  let closed = null;
  return {
    port: server.address().port,
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    close: () => {
      closed ??= new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); });
      return closed;
    },
  };
};

// axe-core's WCAG 2.1 A and AA and 2.2 AA rules on the page as it is: the violations,
// each with the elements it names.
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const axeViolations = async (page) => {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ content: axeSource });
  return page.evaluate(async () => {
    const tags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'];
    const result = await window.axe.run(document, { runOnly: { type: 'tag', values: tags } });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
};

// What the page shows, as rectangles: the controls and the labels of the window, the
// line that tells the end, and the box's parts when it is open.
const shownParts = () => {
  const parts = [...document.querySelectorAll('#Form1 .TLabel, #Form1 .TEdit, #Form1 .TButton, #Ended:not([hidden])')];
  return parts.map((e) => {
    const r = e.getBoundingClientRect();
    return { id: e.id, kind: e.className, left: r.left + scrollX, top: r.top + scrollY, right: r.right + scrollX,
      bottom: r.bottom + scrollY };
  });
};

// The pairs of the window's parts that cover one another.
const overlaps = (page) => page.evaluate(`(${shownParts})()`).then((parts) => {
  const faults = [];
  for (const [i, a] of parts.entries()) {
    for (const b of parts.slice(i + 1)) {
      if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5) {
        faults.push(`${a.id} and ${b.id}`);
      }
    }
  }
  return faults;
});

// On a narrow screen: one column in tab order, each caption above its edit box, text
// of 16 CSS px at least, targets of 44 x 44 at least, no sideways scrolling, and every
// text reachable by scrolling (the box's too, when it is open).
const reflowFaults = (page) => page.evaluate(() => {
  const faults = [];
  const width = document.documentElement.clientWidth;
  if (document.documentElement.scrollWidth > width) faults.push(`scrolls sideways: ${document.documentElement.scrollWidth}`);
  const rect = (e) => e.getBoundingClientRect();
  const order = ['Edit1', 'Edit2', 'Edit3', 'Edit4', 'Button1'].map((id) => document.getElementById(id));
  order.slice(1).forEach((e, i) => {
    if (rect(e).top < rect(order[i]).bottom) faults.push(`${e.id} is not below ${order[i].id}`);
  });
  for (const edit of order.slice(0, 4)) {
    if (rect(edit.labels[0]).bottom > rect(edit).top + 0.5) faults.push(`the caption of ${edit.id} is not above it`);
  }
  const box = document.getElementById('ErrorBox');
  const texts = box.open ? [...box.querySelectorAll('span, p, button')]
    : [...document.querySelectorAll('#Form1 .TLabel, #Form1 .TEdit, #Form1 .TButton, #Ended:not([hidden])')];
  for (const e of texts) {
    const size = parseFloat(getComputedStyle(e).fontSize);
    if (size < 16 && !e.classList.contains('ErrorIcon')) faults.push(`${e.id || e.textContent}: text of ${size} px`);
    if (e.matches('input, button') && (rect(e).width < 44 || rect(e).height < 44) && e.tabIndex >= 0) {
      faults.push(`${e.id}: a target of ${rect(e).width.toFixed(1)} x ${rect(e).height.toFixed(1)}`);
    }
    e.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const r = rect(e);
    const within = box.open ? rect(box) : { left: 0, top: 0, right: width, bottom: innerHeight };
    if (r.left < within.left - 0.5 || r.right > within.right + 0.5 || r.top < within.top - 0.5
        || r.bottom > within.bottom + 0.5) {
      faults.push(`${e.id || e.textContent}: not reachable`);
    }
  }
  window.scrollTo(0, 0);
  box.scrollTop = 0;
  return faults;
});

// The four texts put into the edit boxes, then the button clicked.
const fillAndClick = async (page, texts) => {
  await page.evaluate((texts) => {
    texts.forEach((text, i) => { document.getElementById(`Edit${i + 1}`).value = text; });
  }, texts);
  await page.click('#Button1');
};

describe('the page', () => {
  it('starts as the stored window: title, controls where stored, empty edits, focus in Edit1', async () => {
    await withPage('ru-RU', async (page) => {
      await page.screenshot({ path: `${shots}/start.png` });
      assert.equal(await page.title(), 'Уровень воды Ксарти Тилмарн');
      assert.ok(storedControls.length === 17, 'the stored layout has its 17 controls');
      const placed = await page.evaluate((names) => names.map((name) => {
        const e = document.getElementById(name);
        const r = e.getBoundingClientRect();
        return { name, tag: e.tagName, x: r.left, y: r.top, width: r.width, height: r.height, text: e.textContent,
          value: e.value };
      }), storedControls.map((c) => c.name));
      for (const [i, c] of storedControls.entries()) {
        const p = placed[i];
        assert.deepEqual([p.x, p.y], [c.x, c.y], `${c.name} at its stored place`);
        if (c.kind === 'TEdit') {
          assert.equal(p.width, c.width, `${c.name} keeps its stored width`);
          assert.equal(p.value, '', `${c.name} starts empty`);
        }
        if (c.kind === 'TButton') assert.deepEqual([p.width, p.height], [c.width, c.height], 'Button1 keeps its size');
      }
      assert.equal(placed.find((p) => p.name === 'Button1').text, 'Выполнить расчеты');
      const texts = Object.fromEntries(placed.map((p) => [p.name, p.text]));
      assert.equal(texts.Label2, 'За 1 час поднимется на ');
      assert.equal(texts.Label10, unknown);
      assert.equal(texts.Label12, unknown);
      assert.equal(await focused(page), 'Edit1');
      // Accessible as the window is: the edit boxes named by their captions and
      // described by their units, the results announced, the box an alert dialog.
      const names = await page.evaluate(() => ['Edit1', 'Edit2', 'Edit3', 'Edit4'].map((id) => {
        const e = document.getElementById(id);
        return [e.labels[0].id, e.getAttribute('aria-description')];
      }));
      assert.deepEqual(names, [['Label1', 'м'], ['Label2', '%'], ['Label3', 'ч'], ['Label5', 'м']]);
      const snapshot = await page.accessibility.snapshot();
      const nodes = (node) => [node, ...(node.children || []).flatMap(nodes)];
      const textbox = nodes(snapshot).filter((n) => n.role === 'textbox').map((n) => [n.name, n.description]);
      assert.deepEqual(textbox, [['Нач уровень', 'м'], ['За 1 час поднимется на', '%'], ['Будет набираться', 'ч'],
        ['За сколько часов превысит', 'м']]);
      const region = await page.$eval('#Results', (e) => [e.getAttribute('aria-live'), e.contains(document.getElementById('Label10')),
        e.contains(document.getElementById('Label12'))]);
      assert.deepEqual(region, ['polite', true, true]);
      assert.equal(await page.$eval('#ErrorBox', (e) => e.getAttribute('role')), 'alertdialog');
    });
  });

  it('answers the example clicks typed, with Enter, Space and the mouse on the button, as the native program', async () => {
    await withPage('ru-RU', async (page) => {
      const native = oracle(clickTable.map((c) => c.texts), ',', ',');
      let label10 = unknown;
      let label12 = unknown;
      for (const [i, c] of clickTable.entries()) {
        assert.deepEqual([native[i].label10, native[i].label12, native[i].error], [c.label10, c.label12, c.failure],
          `the native program answers ${c.why} as the table`);
        // Typed into the boxes: Tab into a box selects its text, so typing replaces it.
        await page.focus('#Edit1');
        await page.keyboard.type(c.texts[0]);
        for (const text of c.texts.slice(1)) {
          await press(page, 'Tab');
          await page.keyboard.press('Backspace');   // an empty box when the text is empty
          await page.keyboard.type(text);
        }
        await press(page, 'Tab');
        assert.equal(await focused(page), 'Button1');
        if (i % 3 === 0) await press(page, 'Enter');
        else if (i % 3 === 1) await press(page, 'Space');
        else await page.click('#Button1');
        if (c.label10 !== null) label10 = c.label10;
        if (c.label12 !== null) label12 = c.label12;
        const box = c.failure === null ? null : boxText(c.failure);
        await waitForState(page, { label10, label12, box });
        if (box !== null) {
          if (i === clickTable.findIndex((x) => x.failure !== null)) await page.screenshot({ path: `${shots}/dialog.png` });
          assert.equal(await focused(page), 'ErrorBoxOK', 'OK is the default answer');
          await press(page, 'Enter');
          await page.waitForSelector('#ErrorBox:not([open])', deadline);
          assert.equal(await focused(page), 'Button1', 'the focus goes back to the button');
        }
        if (i === 0) await page.screenshot({ path: `${shots}/results.png` });
      }
    });
  });

  for (const [n, { locale, decimal, thousand }] of locales.entries()) {
    it(`answers 2500 generated clicks under ${locale} ("${decimal}" "${thousand}") byte for byte as the native program`, async () => {
      await withPage(locale, async (page) => {
        await firstClick(page);
        const clicks = generatedClicks(2500, decimal, thousand, 7 + n);
        const expected = expectedStates([{ label10: null, label12: null, error: null }, ...oracle(clicks, decimal, thousand)]);
        // The page's labels after the first click (a failure that changed neither).
        const { answers } = await clickInPage(page, clicks);
        let failures = 0;
        for (const [i, answer] of answers.entries()) {
          if (answer.box !== null) ++failures;
          assert.deepEqual(answer, expected[i + 1], `click ${i}: ${JSON.stringify(clicks[i])}`);
        }
        console.log(`${locale}: ${clicks.length - failures} answered, ${failures} failed`);
        assert.ok(failures > 500 && failures < 2000, `both answers and failures among the clicks (${failures} failures)`);
        });
    });
  }

  it('reads the separators again when the browser\'s languages change', async () => {
    await withPage('en-US', async (page) => {
      await page.type('#Edit1', '1,5');
      await page.type('#Edit2', '0');
      await page.type('#Edit3', '0');
      await page.type('#Edit4', '1');
      await page.click('#Button1');
      await waitForState(page, { label10: unknown, label12: unknown, box: boxText('"1,5" is an invalid float') });
      await page.click('#ErrorBoxOK');
      await page.cdp.send('Emulation.setLocaleOverride', { locale: 'de-DE' });
      await page.evaluate(() => window.dispatchEvent(new Event('languagechange')));
      await page.click('#Button1');
      await waitForState(page, { label10: '0 ч уровень составит 1,50 метров', label12: unknown, box: null });
      // After a change, by the rule for a settings change, not the start-up one: of a
      // separator of one to three bytes its first byte counts, here the first of the
      // two of "٫" (the start-up rule keeps "."), which no UTF-8 text ends with.
      await page.cdp.send('Emulation.setLocaleOverride', { locale: 'fa-IR' });
      await page.evaluate(() => window.dispatchEvent(new Event('languagechange')));
      await page.evaluate(() => { document.getElementById('Edit1').value = '1'; });
      await page.click('#Button1');
      await waitForState(page, { label10: '0 ч уровень составит 1\uFFFD00 метров', label12: unknown, box: null });
    });
  });

  it('keys: the tab order, the arrows and Enter on the button, Enter and Escape elsewhere', async () => {
    await withPage('ru-RU', async (page) => {
      const order = [];
      for (let i = 0; i < 5; ++i) {
        await press(page, 'Tab');
        order.push(await focused(page));
      }
      assert.deepEqual(order, ['Edit2', 'Edit3', 'Edit4', 'Button1', 'Edit1']);
      await press(page, 'Tab', 'Shift');
      assert.equal(await focused(page), 'Button1', 'Shift+Tab in Edit1 goes to the button');
      await press(page, 'ArrowDown');
      assert.equal(await focused(page), 'Edit1');
      await press(page, 'Tab', 'Shift');
      await press(page, 'ArrowRight');
      assert.equal(await focused(page), 'Edit1');
      await press(page, 'Tab', 'Shift');
      await press(page, 'ArrowUp');
      assert.equal(await focused(page), 'Edit4');
      await press(page, 'Tab');
      await press(page, 'ArrowLeft');
      assert.equal(await focused(page), 'Edit4');

      // Enter in an edit box runs nothing and selects its whole text; Escape does nothing.
      for (const [id, text] of [['Edit1', '1'], ['Edit2', '10'], ['Edit3', '5'], ['Edit4', '1,5']]) {
        await page.focus(`#${id}`);
        await page.keyboard.type(text);
        assert.deepEqual(await selection(page, id), [text.length, text.length, text.length]);
        await press(page, 'Enter');
        assert.deepEqual(await selection(page, id), [0, text.length, text.length], `Enter in ${id} selects it`);
        await press(page, 'Escape');
      }
      assert.deepEqual(await state(page), { label10: unknown, label12: unknown, box: null, focus: 'Edit4' });
      // Tab into a box with text selects all of it.
      await press(page, 'Tab');
      await press(page, 'Tab');
      assert.deepEqual(await selection(page, 'Edit1'), [0, 1, 1]);
      // The first click into a box selects its whole text, the second places the caret.
      await page.click('#Edit4');
      assert.deepEqual(await selection(page, 'Edit4'), [0, 3, 3], 'the first click selects all');
      await page.click('#Edit4');
      const [start, end] = await selection(page, 'Edit4');
      assert.equal(start, end, 'the second click places the caret');
      // Enter pressed in an edit box and released on the button presses nothing.
      await page.focus('#Edit4');
      await page.keyboard.down('Enter');
      await page.focus('#Button1');
      await page.keyboard.up('Enter');
      await press(page, 'Escape');
      assert.deepEqual(await state(page), { label10: unknown, label12: unknown, box: null, focus: 'Button1' });
      await press(page, 'Enter');
      await waitForState(page, { label10: '5 ч уровень составит 1,61 метров', label12: '5 ч уровень превысит 1,5 м', box: null });
      // Enter with Ctrl on the button does not press it.
      await page.focus('#Edit3');
      await page.keyboard.type('6');
      await press(page, 'Tab');
      await press(page, 'Tab');
      await press(page, 'Enter', 'Control');
      await waitForState(page, { label10: '5 ч уровень составит 1,61 метров', label12: '5 ч уровень превысит 1,5 м', box: null });
      await press(page, 'Space');
      await waitForState(page, { label10: '6 ч уровень составит 1,77 метров', label12: '5 ч уровень превысит 1,5 м', box: null });
    });
  });

  it('the error box: OK goes on with the labels as written, Cancel, Escape and the close box end the program', async () => {
    await withPage('ru-RU', async (page) => {
      const fill = (texts) => page.evaluate((texts) => {
        texts.forEach((text, i) => { document.getElementById(`Edit${i + 1}`).value = text; });
      }, texts);
      const ended = () => page.evaluate(() => ({
        inert: document.getElementById('Form1').inert,
        disabled: [...document.querySelectorAll('#Form1 input, #Form1 button')].every((e) => e.disabled),
        line: document.getElementById('Ended').hidden ? null : document.getElementById('Ended').textContent,
        box: document.getElementById('ErrorBox').open,
      }));
      // The overflow in hour 31: Label12 written, Label10 not; OK goes on.
      await fill(['1', '10', '5', '1,5']);
      await page.click('#Button1');
      await fill(['1,89e304', '35', '38', '1']);
      await page.click('#Button1');
      await waitForState(page, { label10: '5 ч уровень составит 1,61 метров', label12: '1 ч уровень превысит 1 м',
        box: boxText('Floating point overflow') });
      const title = await page.$eval('#ErrorBoxTitle', (e) => e.textContent);
      assert.equal(title, 'waterlevel', 'the box title is the page\'s file name without its extension');
      // Clicks outside the modal box reach nothing.
      await page.mouse.click(60, 150);
      assert.equal((await state(page)).box, boxText('Floating point overflow'));
      await press(page, 'O', 'Alt');
      await page.waitForSelector('#ErrorBox:not([open])', deadline);
      // Typed text is data: markup in a refused text is shown as typed.
      await fill(['<img src=x onerror="document.title=1">', '1', '1', '1']);
      await page.click('#Button1');
      await waitForState(page, { label10: '5 ч уровень составит 1,61 метров', label12: '1 ч уровень превысит 1 м',
        box: boxText('"<img src=x onerror="document.title=1">" is an invalid float') });
      assert.equal(await page.$$eval('#ErrorBox img', (e) => e.length), 0);
      assert.equal(await page.title(), 'Уровень воды Ксарти Тилмарн');
      await page.click('#ErrorBoxOK');
      assert.deepEqual(await ended(), { inert: false, disabled: false, line: null, box: false });

      // Enter on the focused Cancel or close box is that button's, not the box's Enter
      // (which is OK's).
      const enterOn = async (id) => { await page.focus(id); await press(page, 'Enter'); };
      for (const [how, answer] of [['Cancel', () => page.click('#ErrorBoxCancel')], ['Escape', () => press(page, 'Escape')],
        ['the close box', () => page.click('#ErrorBoxClose')], ['Enter on Cancel', () => enterOn('#ErrorBoxCancel')],
        ['Enter on the close box', () => enterOn('#ErrorBoxClose')]]) {
        await fill(['x', '1', '1', '1']);
        await page.click('#Button1');
        await page.waitForSelector('#ErrorBox[open]', deadline);
        await answer();
        assert.deepEqual(await ended(), { inert: true, disabled: true,
          line: 'The program has ended. Reload the page to start it again.', box: false }, how);
        if (how === 'Cancel') await page.screenshot({ path: `${shots}/ended.png` });
        await page.mouse.click(60, 150);
        assert.equal((await state(page)).box, null, `after ${how} a click reaches nothing`);
        // A reload starts the program again.
        await page.reload();
        assert.deepEqual(await state(page), { label10: unknown, label12: unknown, box: null, focus: 'Edit1' });
        assert.deepEqual(await ended(), { inert: false, disabled: false, line: null, box: false });
      }
    });
  });

  it('the error box\'s title is the page\'s file name without its last extension, whatever the name holds', async () => {
    const dir = copyPage('waterlevel.html');
    try {
      const dirUrl = pathToFileURL(dir).href;
      // [file name, the address it is opened at, the title]: an address as a browser's
      // address bar keeps it may hold a bare "%", which is no escape.
      const names = [
        ['renamed.v2.html', null, 'renamed.v2'],
        ['100%.html', `${dirUrl}/100%.html`, '100%'],
        ['100%.html', null, '100%'],
        ['50% off.html', `${dirUrl}/50%%20off.html`, '50% off'],
        ['%41.html', null, '%41'],
        ['a#b.html', null, 'a#b'],
        ['what?.html', null, 'what?'],
        ['two  words.html', null, 'two  words'],
        ['Уровень воды.html', null, 'Уровень воды'],
        ['.html', null, 'waterlevel'],
      ];
      for (const [name, address, title] of names) {
        copyFileSync(`${dist}/waterlevel.html`, `${dir}/${name}`);
        await withPage('ru-RU', async (page) => {
          await firstClick(page);
          await page.click('#Button1');
          await page.waitForSelector('#ErrorBox[open]', deadline);
          assert.equal(await page.$eval('#ErrorBoxTitle', (e) => e.textContent), title, name);
          assert.equal((await state(page)).box, boxText('"" is an invalid float'));
          assert.equal(await page.title(), 'Уровень воды Ксарти Тилмарн', 'the window\'s caption stays');
        }, address || pathToFileURL(`${dir}/${name}`).href);
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('a failure on the way to the box still shows a box: its title, its text, its drawing, the core', async () => {
    // Each breaks one part of the page's own script from outside; the click must end
    // in a box all the same, with the fallback where the part could not be made.
    const breaks = [
      ['the title', () => { String.prototype.split = () => { throw new Error('no title'); }; },
        { title: 'waterlevel', text: boxText('"" is an invalid float') }],
      ['the text', () => { String.prototype.replaceAll = () => { throw new Error('no text'); }; },
        { title: 'renamed', text: '"" is an invalid float' }],
      // Nothing reaches the core: neither the click nor the box's title and text.
      ['the click', () => { TextEncoder.prototype.encode = () => { throw new RangeError('broken encoder'); }; },
        { title: 'waterlevel', text: 'broken encoder' }],
      // A failure whose text cannot be read has the words of every window for it.
      ['the failure\'s text', () => { TextEncoder.prototype.encode = () => { throw { toString() { throw 0; } }; }; },
        { title: 'waterlevel', text: 'Unknown failure' }],
    ];
    const renamed = copyPage('renamed.html');
    for (const [part, breakIt, expected] of breaks) {
      const page = await openPage('ru-RU', pathToFileURL(`${renamed}/renamed.html`).href);
      try {
        await firstClick(page);
        await page.evaluate(breakIt);
        await page.click('#Button1');
        await page.waitForSelector('#ErrorBox[open]', deadline);
        const shown = await page.evaluate(() => ({ title: document.getElementById('ErrorBoxTitle').textContent,
          text: document.getElementById('ErrorBoxText').textContent }));
        assert.deepEqual(shown, expected, part);
        assert.equal(await focused(page), 'ErrorBoxOK', part);
        await page.click('#ErrorBoxOK');
        assert.ok(page.errors.length > 0, `the page tells what failed in ${part}`);
      } finally {
        await page.close();
      }
    }
    rmSync(renamed, { recursive: true, force: true });

    // A box that cannot be drawn: the browser's own box asks the same, OK goes on and
    // Cancel ends the program.
    for (const [answer, endsIt] of [['accept', false], ['dismiss', true]]) {
      const page = await openPage('ru-RU');
      try {
        await firstClick(page);
        await page.evaluate(() => {
          HTMLDialogElement.prototype.showModal = () => { throw new DOMException('no box', 'InvalidStateError'); };
        });
        const asked = new Promise((resolve) => page.once('dialog', async (dialog) => {
          resolve([dialog.type(), dialog.message()]);
          await dialog[answer]();
        }));
        await page.click('#Button1');
        assert.deepEqual(await asked, ['confirm', `waterlevel\n\n${boxText('"" is an invalid float')}`]);
        assert.equal(await page.$eval('#Form1', (e) => e.inert), endsIt, `${answer}: ${endsIt ? 'ended' : 'goes on'}`);
      } finally {
        await page.close();
      }
    }

    // A core that could not start: each click says so in the box, with the bare message,
    // as the box's text is the core's.
    const dir = copyPage('waterlevel.html', false);
    try {
      const page = await openPage('ru-RU', pathToFileURL(`${dir}/waterlevel.html`).href);
      try {
        for (let i = 0; i < 2; ++i) {
          await page.click('#Button1');
          await page.waitForSelector('#ErrorBox[open]', deadline);
          assert.equal(await page.$eval('#ErrorBoxText', (e) => e.textContent), 'waterlevel-core.js is missing');
          assert.equal(await page.$eval('#ErrorBoxTitle', (e) => e.textContent), 'waterlevel');
          await page.click('#ErrorBoxOK');
          await page.waitForSelector('#ErrorBox:not([open])', deadline);
        }
      } finally {
        await page.close();
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('over http: installable, kept offline by its service worker, and a new build\'s cache replaces the old one', async () => {
    const dir = mkdtempSync(`${tmpdir()}/waterlevel-served-`);
    cpSync(dist, dir, { recursive: true });
    let server = await serve(dir);
    const port = server.port;
    const worker = () => readFileSync(`${dir}/waterlevel-sw.js`, 'utf8');
    const cacheOf = (text) => JSON.parse(/const cacheName = ("[^"]+");/.exec(text)[1]);
    const keptFiles = JSON.parse(/const files = (\[[^\]]*\]);/.exec(worker())[1]);
    const cached = (page) => page.evaluate(() => caches.keys());
    try {
      const page = await openPage('ru-RU', `${server.url}waterlevel.html`, storedViewport, true);
      try {
        await page.evaluate(() => navigator.serviceWorker.ready.then(() => undefined));
        const { installabilityErrors } = await page.cdp.send('Page.getInstallabilityErrors');
        assert.deepEqual(installabilityErrors, [], 'Chromium finds the page installable');
        const manifest = JSON.parse(readFileSync(`${dir}/waterlevel.webmanifest`, 'utf8'));
        assert.deepEqual([manifest.name, manifest.display, manifest.lang, manifest.start_url],
          ['Уровень воды Ксарти Тилмарн', 'standalone', 'ru', 'waterlevel.html']);
        assert.ok(manifest.icons.some((icon) => icon.sizes === '256x256'), 'an icon large enough to install');
        assert.ok(await page.$eval('meta[name=description]', (e) => e.content.length > 0));
        assert.ok(!server.requests.includes('/favicon.ico'), 'the page names its icon');
        assert.deepEqual(keptFiles.slice(0, 3), ['waterlevel.html', 'waterlevel-core.js', 'waterlevel.webmanifest']);
        await page.waitForFunction((name) => caches.keys().then((keys) => keys.join() === name), deadline, cacheOf(worker()));

        // Offline: no server and no network; a reload answers a click from the cache.
        await server.close();
        await page.setOfflineMode(true);
        await page.reload();
        await page.type('#Edit1', '1');
        await page.type('#Edit2', '10');
        await page.type('#Edit3', '5');
        await page.type('#Edit4', '1,5');
        await page.click('#Button1');
        await waitForState(page, { label10: '5 ч уровень составит 1,61 метров', label12: '5 ч уровень превысит 1,5 м',
          box: null });

        // A new build: its page differs, and so its worker's cache, which replaces
        // the old one once the worker runs.
        const page1 = readFileSync(`${dir}/waterlevel.html`, 'utf8');
        writeFileSync(`${dir}/waterlevel.html`, page1.replace('</body>', '<!-- the next build -->\n</body>'));
        const made = spawnSync('python3', [`${root}/web/page/make_worker.py`, dir, ...keptFiles], { encoding: 'utf8' });
        assert.equal(made.status, 0, made.stderr);
        const newCache = cacheOf(worker());
        assert.notEqual(newCache, cacheOf(readFileSync(`${dist}/waterlevel-sw.js`, 'utf8')), 'a new cache name');
        server = await serve(dir, port);
        await page.setOfflineMode(false);
        await page.reload();
        await page.waitForFunction((name) => caches.keys().then((keys) => keys.join() === name), deadline, newCache);
        await page.reload();
        assert.ok(await page.evaluate(() => document.body.innerHTML.includes('the next build')), 'the new page is shown');
        assert.deepEqual(page.errors, [], 'no script error and no failed request');
      } finally {
        await page.close();
      }
    } finally {
      await server.close();
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('any screen: axe finds no violation, the rows reflow on a phone and at 400 % zoom, the text spacing hides nothing', async () => {
    const screens = [
      { name: 'desktop 1280 px', viewport: { width: 1280, height: 800 }, shot: 'wide-1280' },
      { name: 'phone 360 px', viewport: { width: 360, height: 740, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
        shot: 'phone-360' },
      { name: '400 % zoom', viewport: { width: 320, height: 200, deviceScaleFactor: 4 }, shot: 'zoom-400' },
    ];
    for (const screen of screens) {
      await withPage('ru-RU', async (page) => {
        const narrow = screen.viewport.width < storedViewport.width;
        const check = async (when) => {
          assert.deepEqual(await axeViolations(page), [], `axe at ${screen.name}, ${when}`);
          if (narrow) assert.deepEqual(await reflowFaults(page), [], `the reflow at ${screen.name}, ${when}`);
          assert.deepEqual(await overlaps(page), [], `nothing covered at ${screen.name}, ${when}`);
        };
        await check('at the start');
        await page.screenshot({ path: `${shots}/${screen.shot}-start.png` });
        await fillAndClick(page, ['1', '10', '5', '1,5']);
        await waitForState(page, { label10: '5 ч уровень составит 1,61 метров', label12: '5 ч уровень превысит 1,5 м',
          box: null });
        await check('after a result');
        await page.screenshot({ path: `${shots}/${screen.shot}-result.png` });
        await fillAndClick(page, ['x', '1', '1', '1']);
        await page.waitForSelector('#ErrorBox[open]', deadline);
        await check('with the box open');
        await page.screenshot({ path: `${shots}/${screen.shot}-box.png` });
        // OK shows its focus mark, opened by the mouse as by the keys: its look
        // changes when the focus leaves it.
        const clip = await page.$eval('#ErrorBoxOK', (e) => {
          e.scrollIntoView({ block: 'nearest' });
          const r = e.getBoundingClientRect();
          return { x: r.left - 4, y: r.top - 4, width: r.width + 8, height: r.height + 8 };
        });
        assert.equal(await focused(page), 'ErrorBoxOK');
        const withFocus = await page.screenshot({ clip, encoding: 'base64' });
        await page.focus('#ErrorBoxCancel');
        const withoutFocus = await page.screenshot({ clip, encoding: 'base64' });
        assert.ok(withoutFocus !== withFocus, `OK shows a focus mark at ${screen.name}`);
        await page.click('#ErrorBoxCancel');
        await check('after the end');
        await page.screenshot({ path: `${shots}/${screen.shot}-ended.png` });

        // The text spacing of WCAG 1.4.12: no caption hidden, nothing covered.
        await page.reload();
        await page.addStyleTag({ content: '* { line-height: 1.5 !important; letter-spacing: 0.12em !important; '
          + 'word-spacing: 0.16em !important; } p { margin-bottom: 2em !important; }' });
        assert.deepEqual(await overlaps(page), [], `with the text spacing at ${screen.name}`);
        if (screen.viewport.width === 1280) await page.screenshot({ path: `${shots}/text-spacing.png` });
      }, undefined, screen.viewport);
    }
  });

  it('measures: the time from the load to the first answer, and the long runs against the native program', async () => {
    await withPage('ru-RU', async (page) => {
      const load = await firstClick(page);
      const longRuns = [];
      for (let i = 0; i < 40; ++i) {
        longRuns.push(['2,2250738585072014e-308', '1', '2147483647', '0'], ['1,7976931348623157e308', '-1', '2147483647', '0']);
      }
      // Each measured three times in turn, the best of each counted: the native
      // program on one thread (its start and the reading of its answers counted as
      // the page's marshalling is), the core's calls in the page (the page's own
      // marshalling of the texts, on a module of its own), and the page through the
      // button (the labels and the box written and answered as well).
      const nativeRun = () => {
        const started = process.hrtime.bigint();
        const answers = oracle(longRuns, ',', ',', ['--jobs', '1']);
        return { answers, ms: Number(process.hrtime.bigint() - started) / 1e6 };
      };
      const nativeStart = () => {
        const started = process.hrtime.bigint();
        oracle([], ',', ',', ['--jobs', '1']);
        return Number(process.hrtime.bigint() - started) / 1e6;
      };
      await page.evaluate(() => WaterlevelCore().then((module) => { window.measuredCore = module; }));
      const coreCalls = () => page.evaluate((clicks) => {
        const core = window.measuredCore;
        const encoder = new TextEncoder();
        const decoder = new TextDecoder();
        const start = performance.now();
        let last = null;
        for (const texts of clicks) {
          const inputs = [...texts, ',', ','].map((text) => encoder.encode(text));
          const pointers = inputs.map((bytes) => core._malloc(bytes.length + 1));
          inputs.forEach((bytes, i) => core.HEAPU8.set(bytes, pointers[i]));
          const args = inputs.flatMap((bytes, i) => [pointers[i], bytes.length]);
          const answer = core._waterlevel_click(...args, 0) >>> 2;
          pointers.forEach((pointer) => core._free(pointer));
          const words = core.HEAPU32;
          const text = (slot) => (words[answer + slot] === 0 ? null
            : decoder.decode(core.HEAPU8.subarray(words[answer + 3 + slot], words[answer + 3 + slot] + words[answer + 6 + slot])));
          last = [text(0), text(1), text(2)];
        }
        return { last, ms: performance.now() - start };
      }, longRuns);
      const best = (runs) => Math.min(...runs.map((r) => r.ms));
      const runs = { native: [], start: [], core: [], button: [] };
      for (let i = 0; i < 3; ++i) {
        runs.native.push(nativeRun());
        runs.start.push({ ms: nativeStart() });
        runs.core.push(await coreCalls());
        runs.button.push(await clickInPage(page, longRuns));
      }
      const native = runs.native[0].answers;
      const last = native.at(-1);
      assert.deepEqual(runs.core[0].last, [last.label10, last.label12, last.error]);
      assert.deepEqual(runs.button[0].answers.at(-1), expectedStates(native).at(-1));
      const nativeMs = best(runs.native);
      const startMs = best(runs.start);
      const coreMs = best(runs.core);
      const buttonMs = best(runs.button);
      // The sizes: the page, the core's script and the WebAssembly module inside it.
      const size = (bytes) => `${(bytes.length / 1024).toFixed(1)} KiB (${(gzipSync(bytes, { level: 9 }).length / 1024).toFixed(1)} KiB gzipped)`;
      const script = readFileSync(`${dist}/waterlevel-core.js`);
      const embedded = /data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/.exec(script.toString('latin1'));
      assert.ok(embedded, 'the WebAssembly module is inside the script');
      const wasm = Buffer.from(embedded[1], 'base64');
      assert.equal(wasm.subarray(0, 4).toString('latin1'), '\0asm');
      console.log(`sizes: waterlevel.html ${size(readFileSync(`${dist}/waterlevel.html`))}, waterlevel-core.js `
        + `${size(script)}, the .wasm inside it ${size(wasm)}`);
      console.log(`page load to first answer: ${load.toFixed(0)} ms`);
      const ratio = (ms) => (ms / nativeMs).toFixed(2);
      console.log(`long runs (${longRuns.length} clicks stepping up to 2147483647 hours), best of 3:`);
      console.log(`  waterlevel-calc --batch --jobs 1   ${nativeMs.toFixed(0)} ms  1.00 (of it the program's start `
        + `with no click: ${startMs.toFixed(0)} ms)`);
      console.log(`  the core's calls in the page        ${coreMs.toFixed(0)} ms  ${ratio(coreMs)}`);
      console.log(`  the page through the button         ${buttonMs.toFixed(0)} ms  ${ratio(buttonMs)}`);
    });
  });
});
