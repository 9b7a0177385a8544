import type { ReactNode } from 'react';

/** A section's header strip with its small upper-case title. */
export function SectionHeader({ children }: { children: ReactNode }) {
  return (
    <h2 className="border-y border-neutral-300 bg-neutral-100 px-4 py-2 text-xs font-semibold uppercase tracking-wider text-neutral-500 dark:border-neutral-700 dark:bg-neutral-900 dark:text-neutral-400">
      {children}
    </h2>
  );
}

export interface RowProps {
  id: string;
  label: string;
  description: ReactNode;
  children?: ReactNode;
  below?: ReactNode;
}

/** A setting: its label and description on the left, its control on the right. */
export function SettingRow({ id, label, description, children, below }: RowProps) {
  return (
    <div className="px-4 py-3">
      <div className="flex items-center justify-between gap-4">
        <div className="min-w-0">
          <p id={`${id}-label`} className="font-medium">
            {label}
          </p>
          <p id={`${id}-description`} className="text-sm text-neutral-500 dark:text-neutral-400">
            {description}
          </p>
        </div>
        {children}
      </div>
      {below}
    </div>
  );
}
