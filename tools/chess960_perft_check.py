#!/usr/bin/env python3
"""Chess960 and double-Chess960 move generation against Stockfish's, by hand.

Builds random start arrays for each side (bishops on opposite colours, the
king between its rooks, White's and Black's arrays independent), thins out
pawns and minor pieces so that castlings are open and attacked, gives every
side both rights in Shredder-FEN, and compares tulvaren's console perft with
Stockfish's "go perft" under UCI_Chess960.

    tools/chess960_perft_check.py [ENGINE] [STOCKFISH] [POSITIONS] [DEPTH]

Defaults: build/tulvaren, /usr/games/stockfish, 24 positions, depth 4.
Prints every position whose counts differ and a summary line; exits 1 on a
difference.
"""
import random, re, subprocess, sys

ENGINE = sys.argv[1] if len(sys.argv) > 1 else 'build/tulvaren'
STOCKFISH = sys.argv[2] if len(sys.argv) > 2 else '/usr/games/stockfish'
COUNT = int(sys.argv[3]) if len(sys.argv) > 3 else 24
D = int(sys.argv[4]) if len(sys.argv) > 4 else 4
random.seed(960)
def arrangement():
    sq=[None]*8
    sq[random.choice([0,2,4,6])]='B'; sq[random.choice([1,3,5,7])]='B'
    free=[i for i in range(8) if sq[i] is None]; q=random.choice(free); sq[q]='Q'
    for _ in range(2):
        free=[i for i in range(8) if sq[i] is None]; n=random.choice(free); sq[n]='N'
    free=[i for i in range(8) if sq[i] is None]
    sq[free[0]]='R'; sq[free[1]]='K'; sq[free[2]]='R'
    return ''.join(sq), free[0], free[2]
fens=[]
for i in range(COUNT):
    w,wa,wh=arrangement(); b,ba,bh=arrangement()
    # open some lines: remove a few pawns at random so castling paths get attacked
    wp=list('PPPPPPPP'); bp=list('pppppppp')
    for _ in range(random.randint(0,4)): wp[random.randrange(8)]='1'
    for _ in range(random.randint(0,4)): bp[random.randrange(8)]='1'
    # remove some back-rank pieces other than K and R so castling is possible
    wl=list(w); bl=list(b)
    for j in range(8):
        if wl[j] in 'BNQ' and random.random()<0.6: wl[j]='1'
        if bl[j] in 'BNQ' and random.random()<0.6: bl[j]='1'
    def comp(s):
        out='';n=0
        for ch in s:
            if ch=='1': n+=1
            else:
                if n: out+=str(n); n=0
                out+=ch
        return out+(str(n) if n else '')
    rights=chr(ord('A')+wh)+chr(ord('A')+wa)+chr(ord('a')+bh)+chr(ord('a')+ba)
    fen=f"{comp(''.join(bl)).lower()}/{comp(''.join(bp))}/8/8/8/8/{comp(''.join(wp))}/{comp(''.join(wl))} {'wb'[i%2]} {rights} - 0 1"
    fens.append(fen)
ours=subprocess.run([ENGINE],input=''.join(f"setboard {f}\nperft {D}\n" for f in fens)+'quit\n',capture_output=True,text=True).stdout
got=re.findall(r'Perft to depth %d: (\d+) nodes'%D, ours)
sf=subprocess.run([STOCKFISH],input='setoption name UCI_Chess960 value true\n'+''.join(f"position fen {f}\ngo perft {D}\n" for f in fens)+'quit\n',capture_output=True,text=True).stdout
exp=re.findall(r'Nodes searched: (\d+)', sf)
bad=0
for f,g,e in zip(fens,got,exp):
    if g!=e: bad+=1; print('MISMATCH',f,g,e)
print(len(fens),'positions, depth',D,'mismatches',bad, 'ours',len(got),'sf',len(exp))
sys.exit(1 if bad or len(got) != len(fens) or len(exp) != len(fens) else 0)
