import { useAccentColor } from '../../shared/ui/AccentColorProvider';
import { estimateBars, totalText } from './report';

/** Two small bars under a card: the task's estimate and the time the report counts for it. */
export function EstimateChart({ estimateMinutes, spentSeconds }: { estimateMinutes: number; spentSeconds: number }) {
  const { accentConfig } = useAccentColor();
  const bars = estimateBars(estimateMinutes, spentSeconds);
  const estimateText = totalText(estimateMinutes * 60);
  const spentText = totalText(spentSeconds);
  const rows = [
    { label: 'Estimate', text: estimateText, width: bars.estimate, fill: 'fill-neutral-400 dark:fill-neutral-500' },
    { label: 'Spent', text: spentText, width: bars.spent, fill: accentConfig?.fill ?? 'fill-neutral-600 dark:fill-neutral-300' },
  ];
  return (
    <figure
      className="mt-3 border-t border-neutral-200 pt-2 dark:border-neutral-600"
      aria-label={`Estimate ${estimateText}, spent ${spentText}${bars.over ? ', over the estimate' : ''}`}
      role="img"
    >
      {rows.map((row) => (
        <div key={row.label} className="flex items-center gap-2 text-xs text-neutral-500 dark:text-neutral-400">
          <span className="w-14 shrink-0">{row.label}</span>
          <svg className="h-2.5 flex-1" viewBox="0 0 100 10" preserveAspectRatio="none" aria-hidden="true">
            <rect x="0" y="0" width="100" height="10" rx="2" className="fill-neutral-100 dark:fill-neutral-600" />
            <rect x="0" y="0" width={row.width * 100} height="10" rx="2" className={row.fill} />
          </svg>
          <span className="w-14 shrink-0 text-right tabular-nums">{row.text}</span>
        </div>
      ))}
    </figure>
  );
}
