// Writes the scheduler's test table: review sequences graded through the
// reference scheduler, with the interval, stability and difficulty after each
// review. Run `npm install` here once, then `npm run generate`; the table is
// committed and the tests read only it.
//
// What is matched: FSRS-6 default weights, no fuzz, the long-term scheduler
// (enable_short_term false: every review is scheduled in whole days, the
// minute-long learning steps are not used), maximum interval 36500 days.
import { fsrs, createEmptyCard, Rating, FSRSVersion, default_w } from "ts-fsrs";
import { mulberry32 } from "../random.mjs";

const rand = mulberry32(20261224);
const pick = (n) => Math.floor(rand() * n);

const DAY = 86400000;
const start = Date.UTC(2026, 0, 5, 12, 0, 0);
const retentions = [0.9, 0.9, 0.9, 0.8, 0.85, 0.95, 0.97, 0.7];
const grades = [Rating.Again, Rating.Hard, Rating.Good, Rating.Easy];
const gradeName = { 1: "again", 2: "hard", 3: "good", 4: "easy" };

const out = [];
out.push(`# ${FSRSVersion} ts-fsrs, enable_fuzz false, enable_short_term false, w = ${default_w.join(",")}`);
out.push("# sequence\tstep\tretention\telapsed_days\tgrade\tinterval\tstability\tdifficulty\tkind");
const SEQUENCES = 260;
for (let seq = 1; seq <= SEQUENCES; ++seq) {
  const retention = seq <= 200 ? 0.9 : retentions[pick(retentions.length)];
  const f = fsrs({ request_retention: retention, enable_fuzz: false, enable_short_term: false });
  let card = createEmptyCard(new Date(start));
  let now = start;
  let interval = 0;
  const steps = 1 + pick(14);
  for (let step = 1; step <= steps; ++step) {
    let elapsed = 0;
    let kind = "new";
    if (step > 1) {
      const mode = pick(10);
      if (mode < 2 && interval > 1) {
        elapsed = pick(interval);  // early: before the day it was due
        kind = "early";
      } else if (mode < 3) {
        elapsed = 0;  // asked again the same day
        kind = "same-day";
      } else if (mode < 7) {
        elapsed = interval;
        kind = "on-time";
      } else {
        elapsed = interval + 1 + pick(Math.max(2, 3 * interval + 30));  // late
        kind = "late";
      }
    }
    now += elapsed * DAY;
    // Grades 1-4, with Good the most common as in real use.
    const g = grades[[0, 0, 1, 2, 2, 2, 2, 3][pick(8)]];
    const result = f.next(card, new Date(now), g);
    card = result.card;
    interval = card.scheduled_days;
    out.push([seq, step, retention, elapsed, g, interval, card.stability, card.difficulty, kind].join("\t"));
  }
}
process.stdout.write(out.join("\n") + "\n");
