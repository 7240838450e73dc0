// Spaced study of the cards: the FSRS scheduler and its parameters,
// REVIEW.DAT as a history several devices write, its replay into every card's
// schedule and the snapshot kept beside it, the plan of a day, the study
// session on the console, kestrane study and due, and the parameters fitted
// to a person's grades. It uses the console, the PAK data and storage; nothing
// of the 80 x 25 program's state.
#pragma once
