# Real-world pipelines that only bash reads, one a line, for the split's
# check against bash with extglob. Written with " | " between the top-level
# steps, as joining writes them. Lines starting with "#" are not pipelines.
[[ $x =~ ^(a|b)$ ]] && echo y | cat
[[ $x == @(a|b) ]] || echo n | cat
echo ${x#@(a|b)} | cat
diff <(ls /bin | sort) <(ls /usr/bin | sort) | head -3
(( n = 5 | 2 )) && echo $n | cat
ls !(a|b) *(c|d) 2>/dev/null | wc -l
mapfile -t lines < <(printf 'a\nb\n' | sort -r) && printf '%s\n' "${lines[@]}" | head -1
select x in a b; do echo $x | cat; break; done | cat
function g { tr a-z A-Z | rev; } && echo abc | g
for ((i = 0; i < 3; i++)); do echo $i | tr 0-9 a-j; done | paste -sd, -
echo "${x//@(a|b)/c}" | cat
declare -A m=([a]=1 [b]=2) && printf '%s\n' "${!m[@]}" | sort
git branch --format='%(refname:short)' | grep -E '^(main|master)$' | head -1
function my-f { tr a-z A-Z | rev; } && echo abc | my-f
coproc up { tr a-z A-Z | cat; } && echo x | cat
