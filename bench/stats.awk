# Median and minimum of a space-separated list of numbers, shared by the
# bench scripts (included in their awk programs as text, which every awk
# takes, where several -f files or -e are not portable).
function sorted(list, a,   k, i, j, t) {
  k = split(list, a, " ")
  for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
  return k
}
function median(list,   a, k) { k = sorted(list, a); return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2 }
function minimum(list,   a) { sorted(list, a); return a[1] }
