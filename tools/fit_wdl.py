#!/usr/bin/env python3
"""Fits the win/draw/loss model of UCI_ShowWDL to the engine's own games.

    python3 tools/fit_wdl.py positions.txt [more.txt ...] [--check held_out.txt]

Each line of the input is what `node tools/match.js --record FILE` writes:
the FEN the engine moved from, its score ("cp N" or "mate N", for the side
to move) and the game's result for White (1, 0.5 or 0). Mate scores are left
out (the engine gives a mate 1000 0 0 and one against it 0 0 1000).

The model, for a score of s pawns and m points of material on the board
(pawn 1, knight and bishop 3, rook 5, queen 9, both sides, at most 78),
t = m / 78:

    a = A0 + A1 * t,  b = B0 + B1 * t
    win  = 1 / (1 + exp(-(s - a) / b))
    loss = 1 / (1 + exp(-(-s - a) / b))
    draw = 1 - win - loss

fitted by maximum likelihood (Nelder-Mead, standard library only). It
prints the constants for src/wdl.cpp and, in score buckets, the positions,
the predicted and the actual win, draw and loss rates, for the fit's own
positions and for those of --check.
"""
import math
import sys

MATERIAL = {'p': 1, 'n': 3, 'b': 3, 'r': 5, 'q': 9}
MAX_MATERIAL = 78
BUCKETS = [-10000, -500, -300, -200, -120, -60, -20, 20, 60, 120, 200, 300, 500, 10000]


def read_positions(path):
    rows = []
    with open(path) as f:
        for line in f:
            parts = line.strip().split(';')
            if len(parts) != 3 or not parts[1].startswith('cp '):
                continue
            fen, score, result = parts
            board, turn = fen.split()[0], fen.split()[1]
            material = sum(MATERIAL.get(c.lower(), 0) for c in board if c.isalpha())
            points = float(result)
            if turn == 'b':
                points = 1.0 - points
            rows.append((int(score[3:]) / 100.0, min(material, MAX_MATERIAL) / MAX_MATERIAL, points))
    return rows


def sigmoid(x):
    if x < -60:
        return 0.0
    if x > 60:
        return 1.0
    return 1.0 / (1.0 + math.exp(-x))


def predict(params, s, t):
    a0, a1, b0, b1 = params
    a = a0 + a1 * t
    b = max(b0 + b1 * t, 0.05)
    win = sigmoid((s - a) / b)
    loss = sigmoid((-s - a) / b)
    return win, max(1.0 - win - loss, 0.0), loss


def log_likelihood(params, rows):
    a0, a1, b0, b1 = params
    if min(a0, a0 + a1) <= 0 or min(b0, b0 + b1) <= 0.05:
        return -1e18
    total = 0.0
    for s, t, points in rows:
        win, draw, loss = predict(params, s, t)
        p = win if points == 1.0 else loss if points == 0.0 else draw
        total += math.log(max(p, 1e-9))
    return total


def nelder_mead(f, start, step, iterations=600):
    n = len(start)
    simplex = [list(start)] + [[start[j] + (step[j] if j == i else 0.0) for j in range(n)] for i in range(n)]
    values = [f(p) for p in simplex]
    for _ in range(iterations):
        order = sorted(range(n + 1), key=lambda i: values[i])
        simplex = [simplex[i] for i in order]
        values = [values[i] for i in order]
        centre = [sum(p[j] for p in simplex[:-1]) / n for j in range(n)]
        worst = simplex[-1]
        reflected = [centre[j] + (centre[j] - worst[j]) for j in range(n)]
        fr = f(reflected)
        if fr < values[0]:
            expanded = [centre[j] + 2 * (centre[j] - worst[j]) for j in range(n)]
            fe = f(expanded)
            simplex[-1], values[-1] = (expanded, fe) if fe < fr else (reflected, fr)
        elif fr < values[-2]:
            simplex[-1], values[-1] = reflected, fr
        else:
            contracted = [centre[j] + 0.5 * (worst[j] - centre[j]) for j in range(n)]
            fc = f(contracted)
            if fc < values[-1]:
                simplex[-1], values[-1] = contracted, fc
            else:
                best = simplex[0]
                simplex = [best] + [[best[j] + 0.5 * (p[j] - best[j]) for j in range(n)] for p in simplex[1:]]
                values = [values[0]] + [f(p) for p in simplex[1:]]
    return simplex[0]


def report(title, params, rows):
    print(title)
    print('| score (cp)   | positions | predicted W / D / L | actual W / D / L |')
    print('|--------------|----------:|--------------------:|-----------------:|')
    for low, high in zip(BUCKETS, BUCKETS[1:]):
        inside = [r for r in rows if low <= r[0] * 100 < high]
        if not inside:
            continue
        n = len(inside)
        pw = pd = pl = 0.0
        aw = ad = al = 0
        for s, t, points in inside:
            win, draw, loss = predict(params, s, t)
            pw, pd, pl = pw + win, pd + draw, pl + loss
            aw, ad, al = aw + (points == 1.0), ad + (points == 0.5), al + (points == 0.0)
        label = '%d to %d' % (low, high) if abs(low) < 10000 and abs(high) < 10000 else (
            'below %d' % high if low <= -10000 else '%d and above' % low)
        print('| %-12s | %9d | %5.2f / %4.2f / %4.2f  | %4.2f / %4.2f / %4.2f |' %
              (label, n, pw / n, pd / n, pl / n, aw / n, ad / n, al / n))
    brier = 0.0
    for s, t, points in rows:
        win, draw, loss = predict(params, s, t)
        brier += (win - (points == 1.0)) ** 2 + (draw - (points == 0.5)) ** 2 + (loss - (points == 0.0)) ** 2
    print('positions %d, mean log-likelihood %.4f, Brier score %.4f' %
          (len(rows), log_likelihood(params, rows) / len(rows), brier / len(rows)))
    print()


def main(argv):
    files, checks = [], []
    target = files
    for a in argv:
        if a == '--check':
            target = checks
        else:
            target.append(a)
    rows = [r for f in files for r in read_positions(f)]
    if len(rows) < 100:
        sys.exit('too few positions: %d' % len(rows))
    params = nelder_mead(lambda p: -log_likelihood(p, rows), [1.0, 1.0, 1.0, 0.5], [0.5, 0.5, 0.5, 0.5])
    params = nelder_mead(lambda p: -log_likelihood(p, rows), params, [0.1, 0.1, 0.1, 0.1])
    print('A0 = %.4f, A1 = %.4f, B0 = %.4f, B1 = %.4f  (pawns; t = material / 78)' % tuple(params))
    print()
    report('fitted positions', params, rows)
    held = [r for f in checks for r in read_positions(f)]
    if held:
        report('held-out positions', params, held)


if __name__ == '__main__':
    main(sys.argv[1:])
