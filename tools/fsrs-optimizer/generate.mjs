// Writes the optimiser's test data: simulated review histories of a few
// learners who forget at different rates, and a table of what the reference
// optimiser (fsrs-rs, through its Node.js binding) fits to each and the log
// loss and RMSE(bins) it scores, its own fit's and the defaults'. Run
// `tools/install-deps --npm tools/fsrs-optimizer` once, then `npm run
// generate` here; the histories and the table are committed and the tests
// read only them.
//
//   node generate.mjs                    the committed histories and table
//   node generate.mjs --bench N FILE     one history of about N reviews to FILE,
//                                        and the reference's time to fit it
//   node generate.mjs --fit FILE         the reference's time to fit FILE
//
// A history is tab-separated: card, day, grade (1-4), one review a line, each
// card's reviews in order. Every review is a day or more after the one before
// it (same-day reviews teach the long-term model nothing and neither side
// scores them).
import { writeFileSync, readFileSync } from "node:fs";
import {
  computeParameters,
  FSRSBinding,
  FSRSBindingItem,
  FSRSBindingReview,
} from "@open-spaced-repetition/binding";
import { mulberry32 } from "../random.mjs";

const DEFAULTS = [
  0.212, 1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194, 0.001, 1.8722, 0.1666, 0.796, 1.4835,
  0.0614, 0.2629, 1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542,
];


// The long-term FSRS-6 memory model, as the learner's own memory.
function model(w) {
  const decay = -w[20];
  const factor = Math.pow(0.9, 1 / decay) - 1;
  const clamp = (x, lo, hi) => Math.min(Math.max(x, lo), hi);
  const d0 = (g) => w[4] - Math.exp(w[5] * (g - 1)) + 1;
  return {
    recall: (s, t) => Math.pow(1 + (factor * t) / s, decay),
    interval: (s, retention) =>
      Math.max(1, Math.round((s / factor) * (Math.pow(retention, 1 / decay) - 1))),
    first: (g) => ({ s: clamp(w[g - 1], 0.001, 36500), d: clamp(d0(g), 1, 10) }),
    next({ s, d }, t, g) {
      const r = Math.pow(1 + (factor * t) / s, decay);
      let ns;
      if (g === 1) {
        const forget =
          w[11] * Math.pow(d, -w[12]) * (Math.pow(s + 1, w[13]) - 1) * Math.exp((1 - r) * w[14]);
        ns = Math.min(s, clamp(forget, 0.001, 36500));
      } else {
        const hard = g === 2 ? w[15] : 1;
        const easy = g === 4 ? w[16] : 1;
        ns = s * (1 + Math.exp(w[8]) * (11 - d) * Math.pow(s, -w[9]) * (Math.exp((1 - r) * w[10]) - 1) * hard * easy);
        ns = clamp(ns, 0.001, 36500);
      }
      const moved = d - (w[6] * (g - 3) * (10 - d)) / 9;
      const nd = clamp(w[7] * d0(4) + (1 - w[7]) * moved, 1, 10);
      return { s: ns, d: nd };
    },
  };
}

// One learner: `cards` cards started over the first part of `days` days,
// each reviewed when due for `retention` (give or take: late more often
// than early), graded by whether the learner's own memory recalls it.
function simulate({ seed, weights, cards, days, retention, newPerDay }) {
  const rand = mulberry32(seed);
  const m = model(weights);
  const lines = [];
  const firstGrade = () => {
    const x = rand();
    return x < 0.25 ? 1 : x < 0.35 ? 2 : x < 0.9 ? 3 : 4;
  };
  const passGrade = () => {
    const x = rand();
    return x < 0.15 ? 2 : x < 0.9 ? 3 : 4;
  };
  for (let c = 0; c < cards; ++c) {
    let day = Math.floor(c / newPerDay);
    if (day >= days) break;
    let g = firstGrade();
    let state = m.first(g);
    lines.push([c + 1, day, g]);
    for (;;) {
      const due = m.interval(state.s, retention);
      const jitter = 0.8 + rand() * 0.8;
      const t = Math.max(1, Math.round(due * jitter));
      day += t;
      if (day >= days) break;
      g = rand() < m.recall(state.s, t) ? passGrade() : 1;
      state = m.next(state, t, g);
      lines.push([c + 1, day, g]);
    }
  }
  return lines;
}

// The reference's items: one for each review a day or more after the one
// before it, holding the card's reviews up to it.
function items(lines) {
  const byCard = new Map();
  for (const [c, day, g] of lines) {
    if (!byCard.has(c)) byCard.set(c, []);
    byCard.get(c).push([day, g]);
  }
  const out = [];
  for (const reviews of byCard.values()) {
    const seq = [];
    for (let k = 0; k < reviews.length; ++k) {
      const t = k === 0 ? 0 : reviews[k][0] - reviews[k - 1][0];
      seq.push(new FSRSBindingReview(reviews[k][1], t));
      if (k > 0 && t > 0) out.push(new FSRSBindingItem([...seq]));
    }
  }
  return out;
}

// The mean log loss of `w` over the same reviews, replaying each card through
// the reference's own scheduler (nextStates) and scoring each review by the
// recall its memory before predicts. evaluate() weighs and filters the items
// in ways of its own; this is the plain figure, comparable review for review.
function replayedLogLoss(lines, w) {
  const f = new FSRSBinding(w);
  const decay = -w[20];
  const factor = Math.pow(0.9, 1 / decay) - 1;
  const key = { 1: "again", 2: "hard", 3: "good", 4: "easy" };
  let sum = 0;
  let n = 0;
  let card = null;
  let memory = null;
  let last = 0;
  for (const [c, day, g] of lines) {
    if (c !== card) {
      card = c;
      memory = null;
    }
    const t = memory ? day - last : 0;
    if (memory && t > 0) {
      const r = Math.pow(1 + (factor * t) / memory.stability, decay);
      sum -= g > 1 ? Math.log(r) : Math.log(1 - r);
      ++n;
    }
    memory = f.nextStates(memory, 0.9, t)[key[g]].memory;
    last = day;
  }
  return sum / n;
}

const slower = DEFAULTS.slice();
slower[8] = 2.2; // recall grows stability more
slower[20] = 0.12;
const faster = DEFAULTS.slice();
faster[0] = 0.1;
faster[2] = 1.2;
faster[8] = 1.5;
faster[20] = 0.3; // a steeper forgetting curve
const hardGrader = DEFAULTS.slice();
hardGrader[3] = 20;
hardGrader[11] = 2.2;
hardGrader[15] = 0.3;

const USERS = [
  { name: "small-fast", seed: 11, weights: faster, cards: 160, days: 240, retention: 0.9, newPerDay: 2 },
  { name: "medium-slow", seed: 22, weights: slower, cards: 500, days: 400, retention: 0.85, newPerDay: 3 },
  { name: "large-varied", seed: 33, weights: hardGrader, cards: 1600, days: 500, retention: 0.9, newPerDay: 5 },
  { name: "defaults", seed: 44, weights: DEFAULTS, cards: 300, days: 300, retention: 0.9, newPerDay: 2 },
];

// A history file back as lines.
const readHistory = (file) =>
  readFileSync(file, "utf8")
    .split("\n")
    .filter((l) => l)
    .map((l) => l.split("\t").map(Number));

const args = process.argv.slice(2);
if (args[0] === "--fit") {
  // The reference's time to fit a history already written.
  const set = items(readHistory(args[1]));
  const begin = process.hrtime.bigint();
  await computeParameters(set, { enableShortTerm: false });
  const seconds = Number(process.hrtime.bigint() - begin) / 1e9;
  process.stdout.write(`${set.length}\t${seconds.toFixed(3)}\n`);
} else if (args[0] === "--bench") {
  const want = Number(args[1]);
  const file = args[2];
  // Cards enough for about `want` reviews over two years (within 2 %).
  const run = (cards) =>
    simulate({ seed: 55, weights: faster, cards, days: 730, retention: 0.9, newPerDay: Math.ceil(cards / 600) });
  let cards = Math.ceil(want / 12);
  let lines = run(cards);
  for (let i = 0; i < 8 && Math.abs(lines.length - want) > 0.02 * want; ++i) {
    cards = Math.max(1, Math.round((cards * want) / lines.length));
    lines = run(cards);
  }
  writeFileSync(file, lines.map((l) => l.join("\t")).join("\n") + "\n");
  const set = items(lines);
  const begin = process.hrtime.bigint();
  await computeParameters(set, { enableShortTerm: false });
  const seconds = Number(process.hrtime.bigint() - begin) / 1e9;
  process.stdout.write(`${lines.length}\t${set.length}\t${seconds.toFixed(3)}\n`);
} else {
  const here = new URL("../../tests/study/optimizer/", import.meta.url);
  const table = [
    "# the reference optimiser (@open-spaced-repetition/binding " +
      JSON.parse(readFileSync(new URL("./node_modules/@open-spaced-repetition/binding/package.json", import.meta.url))).version +
      ", enableShortTerm false) on each history; figures by its own evaluate() over every item",
    "# replayed: the mean log loss replaying each card through its nextStates(), every review a day or more after the one before scored",
    "# history\treviews\titems\tlog_loss\trmse_bins\tdefault_log_loss\tdefault_rmse_bins\treplayed_log_loss\tdefault_replayed_log_loss\tweights",
  ];
  for (const u of USERS) {
    const lines = simulate(u);
    writeFileSync(new URL(`${u.name}.tsv`, here), lines.map((l) => l.join("\t")).join("\n") + "\n");
    const set = items(lines);
    const w = await computeParameters(set, { enableShortTerm: false });
    const fitted = new FSRSBinding(w).evaluate(set);
    const defaults = new FSRSBinding(DEFAULTS).evaluate(set);
    table.push(
      [
        u.name,
        lines.length,
        set.length,
        fitted.logLoss,
        fitted.rmseBins,
        defaults.logLoss,
        defaults.rmseBins,
        replayedLogLoss(lines, w),
        replayedLogLoss(lines, DEFAULTS),
        w.join(","),
      ].join("\t"),
    );
  }
  writeFileSync(new URL("reference.tsv", here), table.join("\n") + "\n");
}
