# Real-world pipelines in POSIX shell, one a line, for the split's check
# against bash and dash. Written with " | " between the top-level steps, as
# joining writes them. Lines starting with "#" are not pipelines.
echo $(ls | wc -l) | tr 1 2
while read f; do wc -l "$f" | tail -1; done
{ cat a | sort; } | uniq
(cd src && ls | wc -l) | cat
case $x in a|b) echo y;; esac
echo `ls | head -1`
echo $(( 5 | 2 ))
echo $(printf 'a\nb\n' | wc -l) | tr 2 X
ps -eo pid,comm | awk '{print $1}' | sort -n | head -5
find . -name '*.c' | while read f; do grep -c TODO "$f" | sed "s|^|$f: |"; done | sort -t: -k2 -n
for f in *.txt; do printf '%s\n' "$f" | tr a-z A-Z; done | sort
ls -1 | sed -e 's/a|b/c/' -e "s|x|y|" | cat
dpkg -l | awk '$1 == "ii" { print $2 }' | grep -v "$(uname -r | cut -d- -f1)" | head
git log --format=%an | sort | uniq -c | sort -rn | head -3
echo "$(date +%Y) $(hostname | cut -d. -f1)" | tr ' ' -
cat /etc/passwd | cut -d: -f1,7 | grep -v "$(printf 'nologin\nfalse' | paste -sd'|' -)"
if [ -d /tmp ]; then ls /tmp | wc -l; else echo 0; fi | tr -d ' '
test -n "${PATH%%:*}" && echo "${PATH%%:*}" | tr / .
echo "${HOME:-$(getent passwd "$(id -un)" | cut -d: -f6)}" | wc -c
for i in 1 2 3; do echo $((i * 2 | 1)); done | paste -sd+ - | bc
echo $(echo `echo a | tr a b` | tr b c) | tr c d
{ echo a; echo b | tr b c; } 2>&1 | sort >| /tmp/vurn-split-out
x=$(echo a | tr a b) && echo "$x" | od -c | head -1
case "$(uname -s | tr A-Z a-z)" in linux|*bsd) echo unix;; *) echo other;; esac | cat
f() { sed 's/^/> /' | head -2; } && printf 'a\nb\nc\n' | f
ls | grep -v '^#' | wc -l # count the lines | not a step
echo 'a|b' "c|d" a\|b | tr '|' :
until [ -e /tmp ]; do sleep 1 | cat; done | wc -c
! grep -q x /dev/null | cat
echo ${x:-a|b} ${#x} $# | wc -w
echo $(echo a | tr '\' /) | wc
echo $(echo 'a\') | wc
