// The page in headless Chromium against a stub host that records every call.
// QV_SCREENSHOT=path saves the finished report as a picture.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import path from "node:path";

const here = path.dirname(fileURLToPath(import.meta.url));
const pagePath = process.env.QV_PAGE || path.join(here, "../../app/webui/index.html");
const chromiumPath = process.env.QV_CHROMIUM || "/usr/bin/chromium";

let playwright;
try {
  playwright = await import("playwright-core");
} catch {
  console.log("playwright-core is not installed: run npm ci in tests/web");
  process.exit(77);
}
if (!existsSync(chromiumPath)) {
  console.log(`no browser at ${chromiumPath}`);
  process.exit(77);
}

const html = readFileSync(pagePath, "utf8");
let browser;

before(async () => {
  browser = await playwright.chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
});
after(async () => { await browser?.close(); });

// The stub host: replies[method] is a list of answers taken in turn (the last repeats);
// {reject: msg} rejects the call; gate names a method whose call waits for window.__open().
function stubHost({ replies, gate }) {
  window.__calls = [];
  window.quorvane = {
    call(method, ...args) {
      window.__calls.push({ method, args });
      const list = replies[method] || [];
      let reply = list.length > 1 ? list.shift() : list[0];
      // Unless told otherwise: the output is fine as typed, the pair raises nothing.
      const defaults = {
        bootstrap: { version: "1.0.0" },
        check_output: { output: args[2] || "/home/ada/Submissions/result.docx", exists: false, confirmed: false },
        check_pair: { same: false, source_empty: false, target_used: null, swap: false, refusal: null },
      };
      if (reply === undefined) reply = defaults[method] ?? null;
      if (reply && reply.reject) return Promise.reject(new Error(reply.reject));
      if (gate === method) return new Promise((resolve) => { window.__open = () => resolve(reply); });
      return Promise.resolve(reply);
    },
    ready(info) { window.__ready = info; },
  };
}

const MINE = "/home/ada/Submissions/Banking 2026 - Legal 500.docx";
const SOURCE = { path: "/home/ada/Submissions/Chambers 2025.docx", name: "Chambers 2025.docx", fmt: "chambers", label: "Chambers" };
const TARGET = { path: "/home/ada/Submissions/L500 blank.docx", name: "L500 blank.docx", fmt: "legal500", label: "Legal 500" };
const SUGGESTED = "/home/ada/Submissions/Legal500_Submission_Template - CONVERTED.docx";
const REPORT = {
  ok: true,
  direction: "Chambers  →  Legal 500",
  summary: ["Firm: Harcourt & Vale LLP", "Department: Banking & Finance", "Heads: 2",
            "Clients (publishable / confidential): 6 / 3", "Matters (publishable / confidential): 8 / 4"],
  warnings: [
    "“Other information about this matter” (Chambers D9) — no equivalent field in Legal 500; appended to the matter description.",
    "Lawyers: categories were assigned during conversion — please verify and add locations in Legal 500.",
  ],
  output: SUGGESTED,
};

async function openPage(replies = {}, gate = null) {
  const page = await browser.newPage({ viewport: { width: 900, height: 840 } });
  await page.addInitScript(stubHost, { replies, gate });
  await page.route("http://quorvane.test/", (route) => route.fulfill({ contentType: "text/html", body: html }));
  await page.goto("http://quorvane.test/");
  await page.waitForFunction(() => window.__ready);
  return page;
}

const calls = (page, method) => page.evaluate((m) => window.__calls.filter((c) => c.method === m).map((c) => c.args), method);

async function chooseBoth(page) {
  await page.click("#source-pick");
  await page.locator("#source-zone .badge").waitFor();
  await page.click("#target-pick");
  await page.locator("#target-zone .badge").waitFor();
  await page.waitForFunction(() => !document.body.classList.contains("is-busy"));
}

test("labels the chosen files, flags unknown ones and suggests the output", async () => {
  const unknown = { path: "/x/notes.pdf", name: "notes.pdf", fmt: null, label: "unknown" };
  const page = await openPage({ pick_file: [unknown, SOURCE, TARGET], suggest_output: [SUGGESTED] });
  assert.deepEqual(await page.evaluate(() => window.__ready), { version: "1.0.0" });
  assert.equal(await page.isDisabled("#convert"), true);

  await page.click("#source-pick");
  assert.equal(await page.textContent("#source-zone .badge"), "unknown");
  assert.equal(await page.isVisible("#source-zone [data-role=flag]"), true);

  await page.focus("#source-zone");  // the zone itself opens the picker from the keyboard
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.querySelector("#source-zone .badge").textContent === "Chambers");
  assert.equal(await page.isVisible("#source-zone [data-role=flag]"), false);

  await page.click("#target-pick");
  await page.waitForFunction((s) => document.querySelector("#output").value === s, SUGGESTED);
  assert.equal(await page.textContent("#target-zone .badge"), "Legal 500");
  assert.deepEqual(await calls(page, "suggest_output"), [[TARGET.path, SOURCE.path]]);
  assert.equal(await page.isDisabled("#convert"), false);
  await page.close();
});

test("the tier dialog hands one answer per lawyer, in order, to convert; the report is shown", async () => {
  const page = await openPage({
    pick_file: [SOURCE, TARGET],
    suggest_output: [SUGGESTED],
    prepare: [{ needs: "tiers", direction: "Chambers → Legal 500", target_used: null,
                lawyers: ["Ada Byrne", "Ben Osei", "Chloé Martin"] }],
    convert: [{ ...REPORT, output: MINE }],
    save_report: [{ report: "/home/ada/Submissions/Banking 2026 - Legal 500 - report.txt" }],
  });
  await chooseBoth(page);
  await page.fill("#output", MINE);
  await page.click("#convert");
  await page.locator("#tiers-dialog").waitFor({ state: "visible" });
  const options = await page.locator("#tiers-dialog select").first().locator("option").allTextContents();
  assert.deepEqual(options, ["Leading partner", "Next-generation partner", "Leading associate"]);
  await page.locator("#tiers-dialog select").nth(1).selectOption("next_gen");
  await page.locator("#tiers-dialog select").nth(2).selectOption("rising");
  await page.click("#tiers-dialog button[value=ok]");

  await page.locator("#report").waitFor({ state: "visible" });
  assert.deepEqual(await calls(page, "convert"),
                   [[SOURCE.path, TARGET.path, MINE, ["leading", "next_gen", "rising"], null]]);
  assert.equal(await page.textContent("#report-h"), REPORT.direction);
  assert.deepEqual(await page.locator("#report-summary li").allTextContents(), REPORT.summary);
  assert.deepEqual(await page.locator("#report-warnings li").allTextContents(), REPORT.warnings);
  assert.equal(await page.isVisible("#report-checklist"), false);

  await page.click("#open-folder");
  await page.waitForFunction(() => window.__calls.some((c) => c.method === "open_folder"));
  assert.deepEqual(await calls(page, "open_folder"), [[MINE]]);

  // The report as a file beside the output: the record shown, with the two files it came from.
  await page.click("#save-report");
  await page.locator("#report-file").waitFor({ state: "visible" });
  assert.deepEqual(await calls(page, "save_report"), [[{ ...REPORT, output: MINE }, SOURCE.path, TARGET.path]]);
  assert.equal(await page.getAttribute("#report-file .mid", "title"), "/home/ada/Submissions/Banking 2026 - Legal 500 - report.txt");
  if (process.env.QV_SCREENSHOT) await page.screenshot({ path: process.env.QV_SCREENSHOT });
  await page.close();
});

test("the ranked dialog shows each tier and sends Y, N or blank", async () => {
  const page = await openPage({
    pick_file: [TARGET, SOURCE],
    suggest_output: [""],
    prepare: [{ needs: "ranked", direction: "Legal 500 → Chambers", target_used: null,
                lawyers: [{ name: "Ada Byrne", tier: "Leading partner" }, { name: "Ben Osei", tier: "Leading associate" },
                          { name: "", tier: "Next-generation partner" }] }],
    convert: [{ ...REPORT, direction: "Legal 500  →  Chambers" }],
  });
  await chooseBoth(page);
  await page.click("#convert");
  const dialog = page.locator("#ranked-dialog");
  await dialog.waitFor({ state: "visible" });
  assert.deepEqual(await dialog.locator("tbody td:nth-child(2)").allTextContents(),
                   ["Leading partner", "Leading associate", "Next-generation partner"]);
  await dialog.locator('input[name="ranked-0"][value="Y"]').check();
  await dialog.locator('input[name="ranked-2"][value="N"]').check();
  await page.click("#ranked-dialog button[value=ok]");
  await page.locator("#report").waitFor({ state: "visible" });
  assert.deepEqual(await calls(page, "convert"),
                   [[TARGET.path, SOURCE.path, "/home/ada/Submissions/result.docx", null, ["Y", "", "N"]]]);
  await page.close();
});

test("refusals, cancellations and a carry-forward checklist are shown as such", async () => {
  const checklist = [
    "CARRY-FORWARD: data from last year's submission was copied into this year's form (same directory, new year). Review and update the items below before submitting.",
    "Matters marked 'Ongoing/Current' — update the status and dates: Acme",
    "Also update manually: partner/lawyer counts, matter values, and add new matters/lawyers from the past year.",
  ];
  const page = await openPage({
    pick_file: [SOURCE, TARGET],
    suggest_output: [SUGGESTED],
    prepare: [
      { error: "The TARGET is not the official fillable Chambers submission template, so the result would be empty. Choose the blank Chambers submission form." },
      { needs: "tiers", direction: "Chambers → Legal 500", target_used: null, lawyers: ["Ada Byrne"] },
      { needs: "tiers", direction: "Chambers → Legal 500", target_used: null, lawyers: ["Ada Byrne"] },
      { needs: null, target_used: null, direction: "Chambers → Chambers (carry-forward)" },
    ],
    convert: [
      { cancelled: true },
      { error: "Cannot save the output — it is open in Word (or read-only). Close it, or choose a different name, then try again." },
      { ...REPORT, direction: "Chambers → Chambers (carry-forward / new year)",
        warnings: ["WARNING: the source file looks EMPTY — did you select a FILLED last-year form?", ...checklist] },
    ],
  });
  await chooseBoth(page);
  const message = () => page.textContent("#message");

  await page.click("#convert");  // prepare refuses
  await page.waitForFunction(() => !document.querySelector("#message").classList.contains("hidden"));
  assert.match(await message(), /Cannot convert.*not the official fillable Chambers submission template/);
  assert.equal((await calls(page, "convert")).length, 0);

  await page.click("#convert");  // the tier dialog is cancelled: nothing is converted
  await page.locator("#tiers-dialog").waitFor({ state: "visible" });
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => document.querySelector("#message").textContent.includes("cancelled"));
  assert.equal((await calls(page, "convert")).length, 0);

  await page.click("#convert");  // convert answers cancelled
  await page.locator("#tiers-dialog").waitFor({ state: "visible" });
  await page.click("#tiers-dialog button[value=ok]");
  await page.waitForFunction(() => window.__calls.filter((c) => c.method === "convert").length === 1);
  await page.waitForFunction(() => document.querySelector("#message").textContent.includes("Nothing was written"));

  await page.click("#convert");  // convert answers with an error
  await page.waitForFunction(() => document.querySelector("#message").textContent.includes("open in Word"));
  assert.equal(await page.isVisible("#report"), false);

  await page.click("#convert");  // carry-forward: warnings and checklist apart
  await page.locator("#report").waitFor({ state: "visible" });
  assert.equal(await page.isVisible("#message"), false);
  assert.deepEqual(await page.locator("#report-warnings li").allTextContents(),
                   ["WARNING: the source file looks EMPTY — did you select a FILLED last-year form?"]);
  assert.deepEqual(await page.locator("#report-checklist li").allTextContents(), checklist);
  assert.equal(await page.locator("#report-checklist input[type=checkbox]").count(), 3);
  await page.close();
});

test("a pending call shows the busy state and blocks the buttons", async () => {
  const page = await openPage({
    pick_file: [SOURCE, TARGET], suggest_output: [SUGGESTED],
    prepare: [{ needs: null, target_used: null, direction: "Chambers  →  Legal 500" }], convert: [REPORT],
  }, "convert");
  await chooseBoth(page);
  assert.equal(await page.isVisible(".busy"), false);
  await page.click("#convert");
  await page.waitForFunction(() => typeof window.__open === "function");
  assert.equal(await page.isVisible(".busy"), true);
  assert.equal(await page.getAttribute("body", "aria-busy"), "true");
  for (const id of ["#convert", "#source-pick", "#target-pick", "#save-as"]) assert.equal(await page.isDisabled(id), true, id);
  await page.evaluate(() => window.__open());
  await page.locator("#report").waitFor({ state: "visible" });
  assert.equal(await page.isVisible(".busy"), false);
  assert.equal(await page.isDisabled("#convert"), false);
  await page.close();
});

test("a target that already holds data is shown before converting", async () => {
  const used = ["submitted by: Harcourt & Vale LLP", "3 clients", "1 matter", "2 lawyers"];
  const page = await openPage({
    pick_file: [SOURCE, TARGET], suggest_output: [SUGGESTED],
    prepare: [{ needs: null, target_used: used, direction: "Chambers  →  Legal 500" }], convert: [REPORT],
  });
  await chooseBoth(page);
  await page.click("#convert");
  await page.locator("#used-dialog").waitFor({ state: "visible" });
  assert.deepEqual(await page.locator("#used-list li").allTextContents(), used);
  await page.click("#used-dialog button[value=cancel]");
  await page.waitForFunction(() => document.querySelector("#message").textContent.includes("cancelled"));
  assert.equal((await calls(page, "convert")).length, 0);

  await page.click("#convert");
  await page.locator("#used-dialog").waitFor({ state: "visible" });
  await page.click("#used-dialog button[value=ok]");
  await page.locator("#report").waitFor({ state: "visible" });
  assert.equal((await calls(page, "convert")).length, 1);
  await page.close();
});

test("a dropped file is sent with its name and content", async () => {
  const page = await openPage({ accept_dropped: [SOURCE] });
  await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.items.add(new File(["PK\u0003\u0004"], "Chambers 2025.docx"));
    document.querySelector("#source-zone").dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
  });
  await page.waitForFunction(() => document.querySelector("#source-zone .badge").textContent === "Chambers");
  const [[which, name, data]] = await calls(page, "accept_dropped");
  assert.equal(which, "source");
  assert.equal(name, "Chambers 2025.docx");
  assert.match(data, /^data:.*;base64,UEsDBA==$/);
  await page.close();
});

const visible = (page, sel) => page.isVisible(sel);
const idle = (page) => page.waitForFunction(() => !document.body.classList.contains("is-busy"));
// The focused element is a visible control, not the page itself.
const focusIsOnAControl = (page) => page.evaluate(() => {
  const el = document.activeElement;
  return !!el && el !== document.body && el.offsetParent !== null && !el.disabled;
});

test("the output is checked before anything is asked; an existing file is replaced only when confirmed", async () => {
  const prepare = { needs: "tiers", direction: "Chambers → Legal 500", target_used: null, lawyers: ["Ada Byrne"] };
  const cases = [
    { reply: { error: "Quorvane cannot write to the folder “/srv/ro”. Choose another folder with Save as…." },
      dialog: null, prepared: false, focus: "save-as" },
    { reply: { output: MINE, exists: true, confirmed: false }, dialog: "cancel", prepared: false, focus: "output" },
    { reply: { output: MINE, exists: true, confirmed: false }, dialog: "ok", prepared: true },
    { reply: { output: MINE, exists: true, confirmed: true }, dialog: null, prepared: true },  // Save as… asked already
  ];
  for (const c of cases) {
    const page = await openPage({ pick_file: [SOURCE, TARGET], suggest_output: [SUGGESTED], check_output: [c.reply],
                                  prepare: [prepare], convert: [{ ...REPORT, output: MINE }] });
    await chooseBoth(page);
    await page.fill("#output", "Banking 2026");
    await page.click("#convert");
    if (c.dialog) {
      await page.locator("#replace-dialog").waitFor({ state: "visible" });
      assert.equal(await page.evaluate(() => document.activeElement.value), "cancel", "Cancel starts focused");
      await page.click(`#replace-dialog button[value=${c.dialog}]`);
    }
    if (c.prepared) {
      await page.locator("#tiers-dialog").waitFor({ state: "visible" });
      await page.click("#tiers-dialog button[value=ok]");
      await page.locator("#report").waitFor({ state: "visible" });
      assert.deepEqual((await calls(page, "convert"))[0].slice(0, 3), [SOURCE.path, TARGET.path, MINE]);
      assert.equal(await page.inputValue("#output"), MINE, "the name the user chose stays after the run");
    } else {
      await page.waitForFunction(() => !document.querySelector("#message").classList.contains("hidden"));
      await idle(page);
      assert.equal((await calls(page, "prepare")).length, 0, JSON.stringify(c.reply));
      assert.equal(await page.evaluate(() => document.activeElement.id), c.focus);
    }
    assert.deepEqual((await calls(page, "check_output"))[0], [SOURCE.path, TARGET.path, "Banking 2026"]);
    await page.close();
  }
});

test("a blank source and a filled target are offered a swap when picked; an empty source is never Done", async () => {
  const used = ["submitted by: Harrowgate Lisle", "2 lawyers"];
  const page = await openPage({
    pick_file: [TARGET_BLANK_AS_SOURCE(), FILLED_AS_TARGET()], suggest_output: [SUGGESTED],
    check_pair: [{ same: false, source_empty: true, target_used: used, swap: true, refusal: null },
                 { same: false, source_empty: false, target_used: null, swap: false, refusal: null },
                 { same: false, source_empty: true, target_used: null, swap: false, refusal: null }],
    prepare: [{ needs: null, direction: "Chambers  →  Legal 500", target_used: null, source_empty: true }],
    convert: [{ ...REPORT, warnings: ["WARNING: the source file looks EMPTY (no firm name and no matters)."] }],
  });
  await chooseBoth(page);
  assert.equal(await visible(page, "#pair-note"), true);
  assert.match(await page.textContent("#pair-note"), /wrong way round.*Harrowgate Lisle/);
  await page.click("#swap");
  await page.waitForFunction(() => document.querySelector("#source-zone .fname").textContent === "filled.docx");
  assert.equal(await page.textContent("#target-zone .fname"), "blank.docx");
  assert.equal(await visible(page, "#pair-note"), false);
  assert.equal((await calls(page, "check_pair")).length, 2, "the swapped pair is checked again");

  // An empty source found when converting (say, a legacy file): asked, Cancel first; never "Done."
  await page.click("#source-pick");
  await idle(page);
  assert.match(await page.textContent("#pair-note"), /source looks empty/);
  await page.click("#convert");
  await page.locator("#empty-dialog").waitFor({ state: "visible" });
  assert.equal(await page.evaluate(() => document.activeElement.value), "cancel");
  assert.equal(await visible(page, "#empty-swap"), false, "nothing filled to swap with");
  await page.click("#empty-dialog button[value=ok]");
  await page.locator("#report").waitFor({ state: "visible" });
  assert.notEqual(await page.textContent("#status"), "Done.");
  assert.match(await page.textContent("#report-output"), /empty source/);
  await page.close();
});
function TARGET_BLANK_AS_SOURCE() { return { ...TARGET, path: "/home/ada/blank.docx", name: "blank.docx" }; }
function FILLED_AS_TARGET() { return { ...TARGET, path: "/home/ada/filled.docx", name: "filled.docx" }; }

test("Convert is disabled with the reason for an unrecognised file, the same file twice or a refused pair", async () => {
  const unknown = { path: "/x/notes.pdf", name: "notes.pdf", fmt: null, label: "unknown" };
  const xls = { path: "/x/old.xls", name: "old.xls", fmt: "legacy_doc", label: "Word .doc", legacy: true };
  const refusal = "Old binary Excel (.xls) is not supported. Open the SOURCE spreadsheet in Excel and 'Save As' .xlsx (Excel Workbook), then try again.";
  const cases = [
    { files: [unknown, TARGET], reason: /source is not a recognised form/ },
    { files: [SOURCE, SOURCE], reason: /same file/ },
    { files: [xls, TARGET], pair: { same: false, refusal }, reason: /Excel.*'Save As' \.xlsx/ },
  ];
  for (const c of cases) {
    const page = await openPage({ pick_file: c.files, suggest_output: [SUGGESTED], ...(c.pair ? { check_pair: [c.pair] } : {}) });
    await chooseBoth(page);
    assert.equal(await page.isDisabled("#convert"), true);
    assert.match(await page.textContent("#status"), c.reason);
    assert.equal(await page.getAttribute("#convert", "aria-describedby"), "status");
    await page.close();
  }
});

test("the category dialog shows what the source says, starts from it and keeps the answers", async () => {
  const lawyers = ["Tomasz Brzeziński", "Piotr Zieliński", "Sandra Alexander"];
  const about = [
    { partner: "Yes", ranked: "Yes", note: "Head of department.", ranked_prev: "", suggest: "leading" },
    { partner: "Yes", ranked: "No", note: "Acquisition finance.", ranked_prev: "", suggest: "next_gen" },
    { partner: "No", ranked: "No", note: "Senior associate; real estate finance.", ranked_prev: "", suggest: "rising" },
  ];
  const prep = { needs: "tiers", direction: "Chambers → Legal 500", target_used: null, lawyers, about };
  const page = await openPage({
    pick_file: [SOURCE, TARGET], suggest_output: [SUGGESTED], prepare: [prep],
    convert: [{ error: "Cannot save the output — it is open in Word (or read-only). Close it, or choose a different name, then try again." }, REPORT],
  });
  await chooseBoth(page);
  const selects = page.locator("#tiers-dialog select");
  const values = () => selects.evaluateAll((all) => all.map((s) => s.value));

  await page.click("#convert");
  await page.locator("#tiers-dialog").waitFor({ state: "visible" });
  assert.deepEqual(await values(), ["leading", "next_gen", "rising"]);
  assert.match(await page.locator("#tiers-dialog tbody tr").nth(2).textContent(), /Partner: No.*Senior associate/);
  await selects.nth(0).selectOption("next_gen");
  await page.keyboard.press("Escape");  // cancelled: the change is kept for next time
  await idle(page);

  await page.click("#convert");
  await page.locator("#tiers-dialog").waitFor({ state: "visible" });
  assert.deepEqual(await values(), ["next_gen", "next_gen", "rising"]);
  await page.focus("#tiers-dialog button[value=ok]");
  await page.keyboard.press("Enter");  // from the keyboard: the conversion fails
  await page.waitForFunction(() => document.querySelector("#message").textContent.includes("open in Word"));
  await idle(page);
  // Focus is back on a control, visible, and Tab moves on to another.
  assert.equal(await focusIsOnAControl(page), true);
  await page.keyboard.press("Tab");
  assert.equal(await focusIsOnAControl(page), true);
  assert.equal(await page.evaluate(() => document.activeElement.matches(":focus-visible")), true);

  await page.click("#convert");  // the failure lost nothing
  await page.locator("#tiers-dialog").waitFor({ state: "visible" });
  assert.deepEqual(await values(), ["next_gen", "next_gen", "rising"]);
  await page.click("#tiers-dialog button[value=ok]");
  await page.locator("#report").waitFor({ state: "visible" });
  assert.deepEqual((await calls(page, "convert"))[1][3], ["next_gen", "next_gen", "rising"]);

  // A file change makes the report stale: it goes.
  await page.click("#target-pick");
  await idle(page);
  assert.equal(await visible(page, "#report"), false);
  await page.close();
});

test("files dropped onto the window arrive as paths: two fill source and target by what they are", async () => {
  const blank = TARGET_BLANK_AS_SOURCE(), filled = FILLED_AS_TARGET();
  const page = await openPage({
    accept_path: [blank, filled, SOURCE], suggest_output: [SUGGESTED],
    check_pair: [{ same: false, source_empty: true, target_used: ["2 lawyers"], swap: true, refusal: null },
                 { same: false, source_empty: false, target_used: null, swap: false, refusal: null }],
  });
  const drop = (paths, selector) => page.evaluate(([paths, selector]) => {
    const r = selector ? document.querySelector(selector).getBoundingClientRect() : { left: 0, top: 0, width: 0, height: 0 };
    window.dispatchEvent(new CustomEvent("quorvane-drop", { detail: { paths, x: r.left + r.width / 2, y: r.top + r.height / 2 } }));
  }, [paths, selector]);

  await drop([blank.path, filled.path], null);  // the blank one first: it becomes the target
  await page.waitForFunction(() => document.querySelector("#source-zone .fname").textContent === "filled.docx");
  assert.equal(await page.textContent("#target-zone .fname"), "blank.docx");
  assert.deepEqual(await calls(page, "accept_path"), [["source", blank.path], ["target", filled.path]]);

  await drop([SOURCE.path], "#target-zone");  // one file: the zone under the pointer
  await page.waitForFunction(() => document.querySelector("#target-zone .fname").textContent === "Chambers 2025.docx");
  assert.deepEqual((await calls(page, "accept_path"))[2], ["target", SOURCE.path]);
  await page.close();
});

test("an older Word file shows its slow phase with elapsed time and a Cancel that reaches the host", async () => {
  const legacy = { ...SOURCE, path: "/home/ada/Chambers 2024.doc", name: "Chambers 2024.doc", legacy: true };
  const page = await openPage({ pick_file: [legacy, TARGET], suggest_output: [SUGGESTED], prepare: [{ cancelled: true }] }, "prepare");
  await chooseBoth(page);
  assert.equal(await visible(page, "#source-zone [data-role=legacy]"), true);
  await page.click("#convert");
  await page.waitForFunction(() => typeof window.__open === "function");
  assert.match(await page.textContent("#busy-text"), /older Word file.*few minutes/);
  assert.match(await page.textContent("#busy-elapsed"), /^0:0\d elapsed$/);
  assert.equal(await page.evaluate(() => document.activeElement.id), "busy-cancel");
  await page.click("#busy-cancel");
  assert.equal((await calls(page, "cancel")).length, 1);
  await page.evaluate(() => window.__open());
  await page.waitForFunction(() => document.querySelector("#message").textContent.includes("cancelled"));
  assert.equal(await visible(page, "#busy-cancel"), false);
  await page.close();
});

test("the window's page fits a 1280×720 screen and long paths keep their ends", async () => {
  const deep = { ...SOURCE, path: "/home/ada/Clients/Harrowgate Lisle/Directories/2026/Chambers/Banking and finance/drafts/Chambers 2025.docx" };
  const page = await openPage({ pick_file: [deep, TARGET], suggest_output: [SUGGESTED] });
  await page.setViewportSize({ width: 900, height: 620 });
  await chooseBoth(page);
  const box = await page.locator("#convert").boundingBox();
  assert.ok(box.y + box.height <= 620, `Convert is at ${box.y}, below the fold`);
  const folder = page.locator("#source-zone [data-role=folder]");
  assert.equal(await folder.getAttribute("title"), deep.path.replace(/\/[^/]*$/, ""));
  assert.equal(await folder.locator(".tail").textContent(), "/drafts");
  const [head, tail] = await folder.evaluate((el) => [el.querySelector(".head"), el.querySelector(".tail")].map((e) => e.getBoundingClientRect().right));
  assert.ok(tail <= (await folder.boundingBox()).x + (await folder.boundingBox()).width + 1 && head < tail);
  await page.close();
});

// --- several sources ---------------------------------------------------------------

const FOLDER = "/home/ada/Submissions";
const form = (name, extra = {}) => ({ ...SOURCE, path: `${FOLDER}/${name}`, name, ...extra });
const out = (name) => `${FOLDER}/${name} - Legal 500 2026.docx`;
const rowTexts = (page, table) => page.locator(`${table} tbody tr`).evaluateAll(
  (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));

test("several sources make a list with each file's format; the questions come once per form until the rest take the defaults", async () => {
  const A = form("Banking.docx"), B = form("Tax.docx"), C = form("notes.pdf", { fmt: null, label: "unknown" });
  const NOT_A_FORM = "not a Chambers or Legal 500 form or referee sheet";
  const failed = { source: B.path, ok: false, error: "The SOURCE is wrong." };
  const done = { source: A.path, ok: true, direction: "Chambers → Legal 500", summary: [], warnings: ["one", "two"], output: out("Banking") };
  const page = await openPage({
    pick_file: [{ files: [A, B, C] }, TARGET],
    suggest_output: [SUGGESTED],
    batch_plan: [{ folder: FOLDER, files: [{ source: A.path, output: out("Banking") }, { source: C.path, skipped: NOT_A_FORM },
                                           { source: B.path, output: out("Tax") }] }],
    prepare: [{ needs: "tiers", direction: "Chambers → Legal 500", target_used: null, lawyers: ["Ada Byrne", "Ben Osei"],
                about: [{ suggest: "leading" }, { suggest: "rising" }] },
              { needs: "tiers", direction: "Chambers → Legal 500", target_used: null, lawyers: ["Cora Lund", "Dev Rao"],
                about: [{ suggest: "rising" }, { suggest: "leading" }] }],
    batch_convert: [done, failed],
    batch_report: [{ batch_report: `${FOLDER}/Batch report 2026-12-14.txt` }],
  });
  await page.click("#source-pick");
  await page.locator("#batch").waitFor({ state: "visible" });
  assert.equal(await page.textContent("#source-zone .fname"), "3 forms");
  assert.deepEqual((await rowTexts(page, "#batch-list")).map((r) => r.slice(0, 2)),
                   [["Banking.docx", "Chambers"], ["Tax.docx", "Chambers"], ["notes.pdf", "unknown"]]);
  assert.equal(await page.isDisabled("#convert"), true);

  await page.click("#target-pick");
  await page.waitForFunction(() => document.querySelector("#convert").textContent === "Convert 2 forms");
  assert.equal(await visible(page, "#output-card"), false);
  assert.deepEqual(await calls(page, "batch_plan"), [[TARGET.path, [A.path, B.path, C.path]]]);
  assert.deepEqual(await rowTexts(page, "#batch-list"), [
    ["Banking.docx", "Chambers", "→ Banking - Legal 500 2026.docx"],
    ["notes.pdf", "unknown", "Skipped: " + NOT_A_FORM],
    ["Tax.docx", "Chambers", "→ Tax - Legal 500 2026.docx"]]);

  await page.click("#convert");
  const dialog = page.locator("#tiers-dialog");
  await dialog.waitFor({ state: "visible" });
  assert.equal(await dialog.locator("[data-role=rest]").textContent(), "use these defaults for the rest");
  await dialog.locator("select").first().selectOption("next_gen");
  await dialog.locator("[data-role=rest] input").check();
  await page.click("#tiers-dialog button[value=ok]");

  await page.locator("#batch-results").waitFor({ state: "visible" });
  // The second form was not asked: it got its own suggestions, and the host is told so.
  assert.deepEqual(await calls(page, "batch_convert"), [
    [A.path, TARGET.path, out("Banking"), ["next_gen", "rising"], null, false],
    [B.path, TARGET.path, out("Tax"), ["rising", "leading"], null, true]]);
  assert.deepEqual(await rowTexts(page, "#batch-results"), [
    ["Banking.docx", "Converted", "2", "Open"],
    ["notes.pdf", "Skipped: " + NOT_A_FORM, "—", ""],
    ["Tax.docx", "Failed: The SOURCE is wrong.", "—", ""]]);
  assert.deepEqual(await calls(page, "batch_report"),
                   [[TARGET.path, FOLDER, [done, failed], [{ source: C.path, reason: NOT_A_FORM }]]]);
  assert.equal(await page.getAttribute("#batch-report-where .mid", "title"), `${FOLDER}/Batch report 2026-12-14.txt`);
  assert.match(await page.textContent("#status"), /Converted 1 of 2 forms; 1 failed/);

  await page.click("#batch-results button");
  await page.waitForFunction(() => window.__calls.some((c) => c.method === "open_output"));
  assert.deepEqual(await calls(page, "open_output"), [[out("Banking")]]);
  if (process.env.QV_BATCH_SCREENSHOT) await page.screenshot({ path: process.env.QV_BATCH_SCREENSHOT });
  await page.close();
});

test("forms dropped onto Source make the list; Cancel lets the current form finish and starts no other", async () => {
  const forms = ["Banking.docx", "Tax.docx", "Real estate.docx"].map((n) => form(n));
  const page = await openPage({
    accept_path: forms, pick_file: [TARGET],
    batch_plan: [{ folder: FOLDER, files: forms.map((f) => ({ source: f.path, output: out(f.name) })) }],
    prepare: [{ needs: null, direction: "Chambers → Legal 500", target_used: null }],
    batch_convert: [{ ok: true, direction: "Chambers → Legal 500", summary: [], warnings: [], output: out("Banking.docx") }],
  }, "batch_convert");
  await page.evaluate((paths) => {
    const r = document.querySelector("#source-zone").getBoundingClientRect();
    window.dispatchEvent(new CustomEvent("quorvane-drop", { detail: { paths, x: r.left + r.width / 2, y: r.top + r.height / 2 } }));
  }, forms.map((f) => f.path));
  await page.locator("#batch").waitFor({ state: "visible" });
  assert.deepEqual(await calls(page, "accept_path"), forms.map((f) => ["source", f.path]));
  await page.click("#target-pick");
  await page.waitForFunction(() => document.querySelector("#convert").textContent === "Convert 3 forms");

  await page.click("#convert");
  await page.waitForFunction(() => typeof window.__open === "function");
  // The batch shows its own progress, not the page-wide busy veil, and its Cancel is live.
  assert.equal(await visible(page, ".busy"), false);
  assert.equal(await page.textContent("#batch-progress-text"), "1 of 3: Banking.docx");
  assert.equal(await page.isDisabled("#source-pick"), true);
  await page.click("#batch-cancel");
  await page.evaluate(() => window.__open());
  await page.locator("#batch-results").waitFor({ state: "visible" });
  assert.equal((await calls(page, "batch_convert")).length, 1);
  assert.deepEqual((await rowTexts(page, "#batch-results")).map((r) => r[1]),
                   ["Converted", "Not converted — cancelled", "Not converted — cancelled"]);
  assert.match(await page.textContent("#status"), /Converted 1 of 3 forms; the rest was cancelled/);
  assert.equal(await page.isDisabled("#source-pick"), false);
  await page.close();
});
